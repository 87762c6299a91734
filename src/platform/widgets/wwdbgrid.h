#pragma once

#include "platform/widgets/dbgrids.h"
#include "platform/widgets/imagelist.h"

class QPainter;

namespace plat {

//! A cell by position: X 0 is the indicator column and the columns count
//! from 1; Y 0 is the title row and data rows are record numbers (as RecNo
//! counts); -1 beyond the last column or below the last record.
struct TGridCoord
{
    int X = -1;
    int Y = -1;
};

//! Flags of a cell being painted.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

//! Sender, field, draw state (TGridDrawStateFlag), highlighted, font and brush colour to change.
using TCalcCellColorsEvent = Event<QObject *, TField *, int, bool, TFont *, TColor &>;
//! Sender, field name, font and background colour of a title to change.
using TCalcTitleAttributesEvent = Event<QObject *, const QString &, TFont *, TColor &>;
//! Sender, field of the title, index into TitleImageList (-1: none).
using TCalcTitleImageEvent = Event<QObject *, TField *, int &>;
//! Sender, field name of the clicked title.
using TTitleButtonClickEvent = Event<QObject *, const QString &>;
//! Sender, button (TMouseButton), modifiers, x, y in grid coordinates.
using TMouseEvent = Event<QObject *, int, int, int, int>;
//! Sender, modifiers, x, y in grid coordinates.
using TMouseMoveEvent = Event<QObject *, int, int, int>;
//! Sender, key (set it to 0 to swallow it), modifiers.
using TGridKeyEvent = Event<QObject *, int &, int>;

//! The data grid the program windows browse with: records selected by
//! bookmark, title buttons, images and colours, cell colours through an
//! event, and editors by the fields' control types ("CheckBox" cells
//! toggle their two values, "CustomEdit" edits with a combo box of the
//! owner window, whose "display<TAB>stored" items show the first part and
//! store the second).
class TwwDBGrid : public TDBGrid
{
    Q_OBJECT
    Q_PROPERTY(bool TitleButtons READ TitleButtons WRITE SetTitleButtons)
    Q_PROPERTY(plat::TImageList *TitleImageList READ TitleImageList WRITE SetTitleImageList)
    Q_PROPERTY(plat::TColor TitleColor READ TitleColor WRITE SetTitleColor)
    Q_PROPERTY(TAlignment TitleAlignment READ TitleAlignment WRITE SetTitleAlignment)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(plat::Method OnCalcCellColors READ getOnCalcCellColors WRITE setOnCalcCellColors)
    Q_PROPERTY(plat::Method OnCalcTitleAttributes READ getOnCalcTitleAttributes WRITE
                   setOnCalcTitleAttributes)
    Q_PROPERTY(plat::Method OnCalcTitleImage READ getOnCalcTitleImage WRITE setOnCalcTitleImage)
    Q_PROPERTY(
        plat::Method OnTitleButtonClick READ getOnTitleButtonClick WRITE setOnTitleButtonClick)
    Q_PROPERTY(plat::Method OnDblClick READ getOnDblClick WRITE setOnDblClick)
    Q_PROPERTY(plat::Method OnKeyDown READ getOnKeyDown WRITE setOnKeyDown)
    Q_PROPERTY(plat::Method OnKeyUp READ getOnKeyUp WRITE setOnKeyUp)
    Q_PROPERTY(plat::Method OnMouseDown READ getOnMouseDown WRITE setOnMouseDown)
    Q_PROPERTY(plat::Method OnMouseMove READ getOnMouseMove WRITE setOnMouseMove)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TwwDBGrid(TComponent *owner = nullptr);
    ~TwwDBGrid() override;

    //! Titles are buttons: a click raises OnTitleButtonClick.
    bool TitleButtons() const { return m_titleButtons; }
    void SetTitleButtons(bool on);
    TImageList *TitleImageList() const { return m_titleImages; }
    void SetTitleImageList(TImageList *images);
    TColor TitleColor() const { return m_titleColor; }
    void SetTitleColor(TColor color);
    TAlignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(TAlignment alignment);
    //! Ctrl+click toggles the selection of a record; selected records are highlighted.
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);

    //! The record the fields hold (the current one, or the one a grid or
    //! calculated field is reading) joins / leaves the selection.
    void SelectRecord();
    void UnselectRecord();
    void ToggleRecord();
    //! Whether the record the fields hold is selected.
    bool IsSelected() const;
    void SelectBookmark(TBookmark bookmark);
    void UnselectBookmark(TBookmark bookmark);
    bool IsBookmarkSelected(TBookmark bookmark) const;
    //! Selects every record fetched so far (no packet is fetched, the cursor stays).
    void SelectAll();
    void UnselectAll();
    //! The selected records still present, in the order they were selected.
    QList<TBookmark> SelectedList() const;
    //! The bookmark of the record at record number recNo; NoBookmark outside.
    TBookmark BookmarkAt(int recNo) const;

    //! The cell at a point of the grid (its own coordinates).
    TGridCoord MouseCoord(int x, int y) const;
    //! The shown part of a "CustomEdit" combo item whose stored part is the
    //! field's text; the field's display text otherwise.
    QString CellText(TField *field) const override;

    TCalcCellColorsEvent OnCalcCellColors;
    TCalcTitleAttributesEvent OnCalcTitleAttributes;
    TCalcTitleImageEvent OnCalcTitleImage;
    TTitleButtonClickEvent OnTitleButtonClick;
    TNotifyEvent OnDblClick;
    TGridKeyEvent OnKeyDown;
    TGridKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    PLAT_EVENT_ACCESSORS(OnCalcCellColors)
    PLAT_EVENT_ACCESSORS(OnCalcTitleAttributes)
    PLAT_EVENT_ACCESSORS(OnCalcTitleImage)
    PLAT_EVENT_ACCESSORS(OnTitleButtonClick)
    PLAT_EVENT_ACCESSORS(OnDblClick)
    PLAT_EVENT_ACCESSORS(OnKeyDown)
    PLAT_EVENT_ACCESSORS(OnKeyUp)
    PLAT_EVENT_ACCESSORS(OnMouseDown)
    PLAT_EVENT_ACCESSORS(OnMouseMove)

protected:
    //! The colours of a data cell, painted with the fields holding its
    //! record; raises OnCalcCellColors.
    virtual void CalcCellColors(TField *field, int state, bool highlight, TFont *font,
                                TColor &brush);
    //! Raises OnCalcTitleAttributes.
    virtual void CalcTitleAttributes(const QString &fieldName, TFont *font, TColor &brush);
    //! Draws the mark of a check-box cell over its filled background.
    virtual void DrawCheckBox(QPainter &painter, const QRect &rect, bool checked);
    //! A data cell was drawn (the fields hold its record); nothing here.
    virtual void DataCellDrawn(QPainter &painter, const QRect &rect, TField *field, int state,
                               TColor brush);
    //! The rows were painted on view()->viewport(); nothing here.
    virtual void RowsPainted(QPainter &painter);
    //! After the grid's own handling of a button press; raises OnMouseDown.
    virtual void MouseDown(int button, int shift, int x, int y);
    //! The record number of the cell being painted; -1 outside painting.
    int DrawingRecNo() const { return m_drawingRecNo; }
    void ActiveChanged() override;

private:
    friend class WwTableView;
    friend class WwHeaderView;
    friend class WwCellDelegate;
    struct ComboSource;
    ComboSource comboSource(TField *field) const;
    void selectionChanged();
    void paintTitle(QPainter &painter, const QRect &rect, int column);
    QPoint toGrid(const QWidget *from, const QPoint &point) const;

    QList<TBookmark> m_selected;
    QPointer<TImageList> m_titleImages;
    TFont *m_cellFont;
    TColor m_titleColor = clBtnFace;
    TAlignment m_titleAlignment = taLeftJustify;
    int m_drawingRecNo = -1;
    bool m_titleButtons = false;
    bool m_multiSelect = false;
};

} // namespace plat
