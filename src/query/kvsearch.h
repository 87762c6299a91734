#pragma once

#include "platform/components/event.h"
#include "platform/core/exception.h"
#include "platform/core/guard.h"
#include "platform/widgets/form.h"

#include <QPointer>
#include <QStringList>

class QGroupBox;

namespace plat {
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSet;
class TFont;
class TLabel;
class TRadioButton;
class TwwDBGrid;
} // namespace plat

namespace zami {

//! Makes TkvSearchDialog and TKvUserIntl and their event signatures known
//! to form resources; runs once.
void registerSearchComponents();

//! No active dataset can be reached through the search grid.
class ESearchError : public plat::Exception
{
public:
    using plat::Exception::Exception;
    const char *className() const override { return "ESearchError"; }
};

//! The messages of the quick locate dialog.
class TKvUserMessages : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SearchedTextBlank MEMBER SearchedTextBlank)
    Q_PROPERTY(QString SearchedTextNotFound MEMBER SearchedTextNotFound)

public:
    using QObject::QObject;
    void Assign(const TKvUserMessages &other);
    QString NoActiveDataSet = QStringLiteral("DataSource does not reference an active DataSet");
    QString SearchedTextBlank = QStringLiteral("The search string cannot be blank.");
    //! One "%s" for the searched text.
    QString SearchedTextNotFound = QStringLiteral("Search string \"%s\" not found");
};

//! The captions of the quick locate dialog.
class TKvUserDialogInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString BtnClose MEMBER BtnClose)
    Q_PROPERTY(QString BtnNext MEMBER BtnNext)
    Q_PROPERTY(QString ChkCaseSentitive MEMBER ChkCaseSentitive)
    Q_PROPERTY(QString ChkWholeWords MEMBER ChkWholeWords)
    Q_PROPERTY(QString GrpDirection MEMBER GrpDirection)
    Q_PROPERTY(QString GrpFields MEMBER GrpFields)
    Q_PROPERTY(QString GrpOptions MEMBER GrpOptions)
    Q_PROPERTY(QString GrpOrigin MEMBER GrpOrigin)
    Q_PROPERTY(QString LblSearchText MEMBER LblSearchText)
    Q_PROPERTY(QString RbBackward MEMBER RbBackward)
    Q_PROPERTY(QString RbForward MEMBER RbForward)
    Q_PROPERTY(QString RbFromBeginning MEMBER RbFromBeginning)
    Q_PROPERTY(QString RbFromCursor MEMBER RbFromCursor)

public:
    using QObject::QObject;
    void Assign(const TKvUserDialogInfo &other);
    QString BtnClose = QStringLiteral("Cl&ose");
    QString BtnNext = QStringLiteral("&Next");
    QString ChkCaseSentitive = QStringLiteral("&Case sentitive");
    QString ChkWholeWords = QStringLiteral("&Whole words only");
    QString GrpDirection = QStringLiteral("Direction");
    QString GrpFields = QStringLiteral("&Search Field");
    QString GrpOptions = QStringLiteral("Options");
    QString GrpOrigin = QStringLiteral("Origin");
    QString LblSearchText = QStringLiteral("&Text to find");
    QString RbBackward = QStringLiteral("&Backward");
    QString RbForward = QStringLiteral("Forwar&d");
    QString RbFromBeginning = QStringLiteral("From b&eginning");
    QString RbFromCursor = QStringLiteral("&From cursor");
};

//! The texts and font of a quick locate dialog; owns the three objects, and
//! setting one copies it.
class TKvUserIntl : public plat::TComponent
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/widgets/graphics.h")
    Q_PROPERTY(plat::TFont *DialogFont READ DialogFont WRITE SetDialogFont)
    Q_PROPERTY(zami::TKvUserMessages *UserMessages READ UserMessages WRITE SetUserMessages)
    Q_PROPERTY(zami::TKvUserDialogInfo *UserDialogInfo READ UserDialogInfo WRITE SetUserDialogInfo)

public:
    explicit TKvUserIntl(plat::TComponent *owner = nullptr);
    plat::TFont *DialogFont() const { return m_font; }
    void SetDialogFont(plat::TFont *font);
    TKvUserMessages *UserMessages() const { return m_messages; }
    void SetUserMessages(TKvUserMessages *messages);
    TKvUserDialogInfo *UserDialogInfo() const { return m_info; }
    void SetUserDialogInfo(TKvUserDialogInfo *info);

private:
    plat::TFont *m_font;
    TKvUserMessages *m_messages;
    TKvUserDialogInfo *m_info;
};

class TfrmSearchDlg;

//! (Dialog, var Found): after each search from the cursor.
using TKvAfterExecuteEvent = plat::Event<QObject *, bool &>;
//! (Dialog): when the dialog opens, or at the start of each search.
using TKvOnInitSearchDlgEvent = plat::Event<QObject *>;
//! (Dialog, FieldName, DisplayLabel): the field box changed.
using TKvSelectFieldEvent = plat::Event<QObject *, const QString &, const QString &>;

//! Quick locate: a modal dialog that moves the search grid's dataset to the
//! next record whose displayed text in one column matches the typed text.
class TkvSearchDialog : public plat::TComponent
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/widgets/wwdbgrid.h")
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(bool CaseSensitive MEMBER CaseSensitive)
    Q_PROPERTY(TSearchDirection Direction MEMBER Direction)
    Q_PROPERTY(plat::TwwDBGrid *SearchGrid READ SearchGrid WRITE SetSearchGrid)
    Q_PROPERTY(bool ShowMessages MEMBER ShowMessages)
    Q_PROPERTY(TSearchSortFields SortFields MEMBER SortFields)
    Q_PROPERTY(TSearchOrigin Origin MEMBER Origin)
    Q_PROPERTY(zami::TKvUserIntl *UserIntl READ UserIntl WRITE SetUserIntl)
    Q_PROPERTY(bool WholeWordsOnly MEMBER WholeWordsOnly)
    Q_PROPERTY(plat::Method AfterSearch READ getAfterSearch WRITE setAfterSearch)
    Q_PROPERTY(plat::Method BeforeSearch READ getBeforeSearch WRITE setBeforeSearch)
    Q_PROPERTY(plat::Method OnInitDialog READ getOnInitDialog WRITE setOnInitDialog)
    Q_PROPERTY(plat::Method OnSelectField READ getOnSelectField WRITE setOnSelectField)

public:
    enum TSearchDirection { sdForward, sdBackward };
    Q_ENUM(TSearchDirection)
    enum TSearchSortFields { sfSortByFieldName, sfSortByFieldNo };
    Q_ENUM(TSearchSortFields)
    enum TSearchOrigin { soFromCursor, soFromBeginning };
    Q_ENUM(TSearchOrigin)

    explicit TkvSearchDialog(plat::TComponent *owner = nullptr);
    ~TkvSearchDialog() override;

    QString Caption = QStringLiteral("Search text");
    bool CaseSensitive = false;
    TSearchDirection Direction = sdForward;
    bool ShowMessages = true;
    TSearchSortFields SortFields = sfSortByFieldName;
    TSearchOrigin Origin = soFromCursor;
    bool WholeWordsOnly = false;
    //! Kept between runs of the dialog.
    QString LastSearchText;

    plat::TwwDBGrid *SearchGrid() const { return m_grid; }
    void SetSearchGrid(plat::TwwDBGrid *grid) { m_grid = grid; }
    TKvUserIntl *UserIntl() const { return m_userIntl; }
    void SetUserIntl(TKvUserIntl *intl) { m_userIntl = intl; }
    //! The messages in force: those of UserIntl, else the component's own.
    const TKvUserMessages &Messages() const;
    //! The dialog while it is shown; null otherwise.
    TfrmSearchDlg *Dialog() const { return m_dialog; }

    //! Shows the dialog modally; true only when it closed with OK.
    //! ESearchError when no active dataset is reachable through the grid.
    bool Execute();
    //! The dataset of the search grid; ESearchError when there is none or it is closed.
    plat::TDataSet *CheckTarget() const;
    //! Moves to the next matching record (the current one is not tested;
    //! fromBeginning tests from the first record, or the last backward);
    //! whether one was found. A failed search leaves the cursor where it was.
    bool SearchRecords(const QString &fieldName, const QString &text, bool fromBeginning,
                       TSearchDirection direction, bool wholeWords, bool caseSensitive);

    TKvAfterExecuteEvent AfterSearch;
    TKvOnInitSearchDlgEvent BeforeSearch;
    TKvOnInitSearchDlgEvent OnInitDialog;
    TKvSelectFieldEvent OnSelectField;
    PLAT_EVENT_ACCESSORS(AfterSearch)
    PLAT_EVENT_ACCESSORS(BeforeSearch)
    PLAT_EVENT_ACCESSORS(OnInitDialog)
    PLAT_EVENT_ACCESSORS(OnSelectField)

protected:
    void ComponentRemoved(plat::TComponent *component) override;

private:
    QPointer<plat::TwwDBGrid> m_grid;
    QPointer<TKvUserIntl> m_userIntl;
    QPointer<TfrmSearchDlg> m_dialog;
    TKvUserMessages m_ownMessages;
};

//! A framed group with a caption, for the dialog's option groups.
class TSearchGroup : public plat::TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TSearchGroup(plat::TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);

private:
    QGroupBox *box() const;
};

//! The dialog of TkvSearchDialog; each Next searches once.
class TfrmSearchDlg : public plat::TForm
{
    Q_OBJECT

public:
    TfrmSearchDlg(plat::TComponent *owner, TkvSearchDialog *search);

    plat::TLabel *lblText;
    plat::TComboBox *cbbText;
    plat::TBitBtn *btnNext;
    plat::TBitBtn *btnClose;
    TSearchGroup *grpOptions;
    plat::TCheckBox *chkCase;
    plat::TCheckBox *chkWholeWords;
    TSearchGroup *grpFields;
    plat::TComboBox *cbbFields;
    TSearchGroup *grpDirection;
    plat::TRadioButton *rbForward;
    plat::TRadioButton *rbBackward;
    TSearchGroup *grpOrigin;
    plat::TRadioButton *rbCursor;
    plat::TRadioButton *rbBeginning;
    //! Field names, parallel to the field box.
    QStringList FieldNames;

    //! The search component this dialog serves.
    TkvSearchDialog *Search() const { return m_search; }
    //! Fills the field box from the dataset's visible fields.
    void FillFields(plat::TDataSet *dataSet, bool sortByLabel);
    //! Takes the captions and font of the search component's UserIntl.
    void ApplyUserIntl();
    //! Selects the field box line of that display label; false when none.
    bool SelectFieldLabel(const QString &label);

    //! One search, as pressing Next does.
    Q_INVOKABLE void btnNextClick(QObject *sender);
    Q_INVOKABLE void btnCloseClick(QObject *sender);
    Q_INVOKABLE void cbbFieldsChange(QObject *sender);
    Q_INVOKABLE void rbBeginningClick(QObject *sender);
    Q_INVOKABLE void FormKeyDown(QObject *sender, int &key, int shift);

private:
    void showMessage(const QString &text, bool error);
    TkvSearchDialog *m_search;
    plat::Guard m_filling;
};

} // namespace zami
