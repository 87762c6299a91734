#pragma once

#include <QColor>
#include <QFont>
#include <QObject>

namespace plat {
Q_NAMESPACE

//! Colours as the platform stores them: 0x00BBGGRR, or a system colour
//! (0x80000000 + index) that the current palette resolves.
enum TColor : qint32 {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    clMenu = qint32(0x80000004),
    clWindow = qint32(0x80000005),
    clWindowText = qint32(0x80000008),
    clHighlight = qint32(0x8000000D),
    clHighlightText = qint32(0x8000000E),
    clBtnFace = qint32(0x8000000F),
    clBtnShadow = qint32(0x80000010),
    clGrayText = qint32(0x80000011),
    clBtnText = qint32(0x80000012),
    clBtnHighlight = qint32(0x80000014),
    clInfoText = qint32(0x80000017),
    clInfoBk = qint32(0x80000018),
    clNone = 0x1FFFFFFF,
};
Q_ENUM_NS(TColor)

//! RGB(r, g, b) as the platform packs it.
constexpr TColor RGB(int r, int g, int b)
{
    return TColor(r | (g << 8) | (b << 16));
}
//! The screen colour of a colour value; system colours from the palette.
QColor toQColor(TColor color);

//! Mouse buttons as the mouse events pass them.
enum TMouseButton { mbLeft, mbRight, mbMiddle };
TMouseButton mouseButtonOf(Qt::MouseButton button);

//! Mouse pointer shapes, as numbers with names.
enum TCursor : qint32 {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};
Q_ENUM_NS(TCursor)
//! The screen pointer of a cursor value; the default arrow for unknown ones.
Qt::CursorShape toQtCursor(TCursor cursor);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

enum TFormPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
Q_ENUM_NS(TFormPosition)

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
Q_ENUM_NS(TComboBoxStyle)

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
Q_ENUM_NS(TListBoxStyle)

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
Q_ENUM_NS(TViewStyle)

enum TSortType { stNone, stData, stText, stBoth };
Q_ENUM_NS(TSortType)

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
Q_ENUM_NS(TBevelShape)

enum TBevelStyle { bsLowered, bsRaised };
Q_ENUM_NS(TBevelStyle)

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
Q_ENUM_NS(TGaugeKind)

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
Q_ENUM_NS(TToolButtonStyle)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
Q_ENUM_NS(TScrollStyle)

//! The character sets fonts name: 1 default, 134 GB2312, 136 Big5.
enum TFontCharset { DEFAULT_CHARSET = 1, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136 };

//! A control's font: name, size in points or height in pixels (negative for
//! the character height), character set, colour and style.
class TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(plat::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(plat::TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFont(QObject *parent = nullptr);

    QString Name() const { return m_name; }
    void SetName(const QString &name);
    //! Points at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Charset() const { return m_charset; }
    void SetCharset(int charset);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    //! Copies every setting of another font.
    void Assign(const TFont *other);
    //! The font as Qt draws it.
    QFont toQFont() const;

signals:
    void changed();

private:
    QString m_name = QStringLiteral("SimSun");
    int m_height = -12;
    int m_charset = DEFAULT_CHARSET;
    TColor m_color = clWindowText;
    TFontStyles m_style;
};

} // namespace plat

Q_DECLARE_OPERATORS_FOR_FLAGS(plat::TFontStyles)
