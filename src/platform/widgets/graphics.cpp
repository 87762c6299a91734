/*
 * Converts the platform's packed colour, cursor and mouse-button values to their Qt equivalents
 * and implements TFont, which stores a font's settings and renders them as a QFont. TFont's
 * setters emit changed only when a value actually differs, so listeners can restyle on that signal
 * without redundant work.
 */
#include "platform/widgets/graphics.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace plat {

QColor toQColor(TColor color)
{
    // The high bit marks a system colour: its low byte is the index (clMenu 0x80000004 gives
    // 0x04), resolved against the application palette as it is at the time of the call.
    const quint32 value = quint32(color);
    if (value & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFF) {
        case 0x04:
            return palette.color(QPalette::Window);
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::Text);
        case 0x0D:
            return palette.color(QPalette::Highlight);
        case 0x0E:
            return palette.color(QPalette::HighlightedText);
        case 0x10:
            return palette.color(QPalette::Dark);
        case 0x11:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 0x12:
            return palette.color(QPalette::ButtonText);
        case 0x14:
            return palette.color(QPalette::Light);
        case 0x17:
            return palette.color(QPalette::ToolTipText);
        case 0x18:
            return palette.color(QPalette::ToolTipBase);
        // Indices with no case of their own, among them clBtnFace (0x0F), use the button colour.
        default:
            return palette.color(QPalette::Button);
        }
    }
    // Plain colours are packed as 0x00BBGGRR, so clRed 0x0000FF unpacks to red 255, green 0, blue
    // 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TMouseButton mouseButtonOf(Qt::MouseButton button)
{
    // Any other button, including none or an extra button, is reported as the left button.
    return button == Qt::RightButton ? mbRight : button == Qt::MiddleButton ? mbMiddle : mbLeft;
}

Qt::CursorShape toQtCursor(TCursor cursor)
{
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    // crDefault and crArrow, like any unlisted value, give the ordinary arrow.
    default:
        return Qt::ArrowCursor;
    }
}

TFont::TFont(QObject *parent)
    : QObject(parent)
{ }

void TFont::SetName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

int TFont::Size() const
{
    // A negative height is a character height in pixels at 96 pixels per inch: the default -12
    // gives lround(12 * 72 / 96) = 9 points. A positive height is returned unchanged.
    return m_height < 0 ? int(std::lround(-m_height * 72.0 / 96.0)) : m_height;
}

void TFont::SetSize(int points)
{
    // Stored as a negative pixel height: 9 points gives -lround(9 * 96 / 72) = -12.
    SetHeight(-int(std::lround(points * 96.0 / 72.0)));
}

void TFont::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit changed();
}

void TFont::SetCharset(int charset)
{
    if (charset == m_charset)
        return;
    m_charset = charset;
    emit changed();
}

void TFont::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_style)
        return;
    m_style = style;
    emit changed();
}

void TFont::Assign(const TFont *other)
{
    // A null font or the font itself is ignored; any other source emits changed, even when every
    // value is already equal.
    if (!other || other == this)
        return;
    m_name = other->m_name;
    m_height = other->m_height;
    m_charset = other->m_charset;
    m_color = other->m_color;
    m_style = other->m_style;
    emit changed();
}

QFont TFont::toQFont() const
{
    QFont font(m_name);
    // The sign of the height is dropped, so -12 and 12 both give 12 pixels; 0 becomes 1. Charset
    // and colour do not go into the QFont.
    font.setPixelSize(std::max(1, std::abs(m_height)));
    font.setBold(m_style.testFlag(fsBold));
    font.setItalic(m_style.testFlag(fsItalic));
    font.setUnderline(m_style.testFlag(fsUnderline));
    font.setStrikeOut(m_style.testFlag(fsStrikeOut));
    return font;
}

} // namespace plat
