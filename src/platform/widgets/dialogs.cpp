/*
 * Builds and runs the standard message dialog, and turns exceptions that reach the toolkit into
 * error boxes. A static table, indexed by the button enum, gives each button kind its component
 * name, an English caption with an accelerator mark, and a modal result. CreateMessageDialog
 * places an optional style icon, a word-wrapped message label and a centred row of buttons on a
 * TMessageForm. MessageDlg runs that form modally and then deletes it, and the form's key preview
 * lets Return and Escape click its default and cancel buttons. HandleException reports every
 * exception through MessageDlg except EAbort.
 */
#include "platform/widgets/dialogs.h"

#include "platform/core/exception.h"
#include "platform/widgets/stdcontrols.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

namespace plat {

namespace {

// One row per button kind: the component name, the visible caption (where & marks the
// accelerator), and the value ShowModal returns when the button is clicked.
struct ButtonInfo
{
    const char *name;
    const char *caption;
    int modalResult;
};

// Indexed directly by TMsgDlgBtn, so the rows must stay in the enum's order; Help carries mrNone
// as its result.
const ButtonInfo buttonTable[] = {
    { "Yes", "&Yes", mrYes },
    { "No", "&No", mrNo },
    { "OK", "OK", mrOk },
    { "Cancel", "Cancel", mrCancel },
    { "Abort", "&Abort", mrAbort },
    { "Retry", "&Retry", mrRetry },
    { "Ignore", "&Ignore", mrIgnore },
    { "All", "&All", mrAll },
    { "NoToAll", "N&o to All", mrNoToAll },
    { "YesToAll", "Yes to &All", mrYesToAll },
    { "Help", "&Help", mrNone },
};

// Indexed by TMsgDlgType; the last entry belongs to mtCustom, which CreateMessageDialog replaces
// with the application name.
const char *const typeCaptions[] = { "Warning", "Error", "Information", "Confirm", "" };

// With key preview on, every key press inside the window reaches OnKeyDown before the focused
// control sees it.
class TMessageForm : public TForm
{
public:
    explicit TMessageForm(TComponent *owner = nullptr)
        : TForm(owner)
    {
        SetKeyPreview(true);
        // Return or Enter clicks the first enabled default button among the form's owned
        // components, and Escape the first enabled cancel button; zeroing key makes keyDown report
        // the key handled and skip OnKeyPress.
        OnKeyDown = [this](QObject *, int &key, int) {
            const bool confirm = key == Qt::Key_Return || key == Qt::Key_Enter;
            if (!confirm && key != Qt::Key_Escape)
                return;
            for (TComponent *c : Components()) {
                auto *button = qobject_cast<TBitBtn *>(c);
                if (button && button->Enabled()
                    && (confirm ? button->Default() : button->Cancel())) {
                    key = 0;
                    button->Click();
                    return;
                }
            }
        };
    }
};

// SP_CustomBase serves as the no-icon marker, returned for mtCustom.
QStyle::StandardPixmap iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case mtCustom:
        break;
    }
    return QStyle::SP_CustomBase;
}

} // namespace

QString buttonName(TMsgDlgBtn button)
{
    // Precondition: button must be a valid TMsgDlgBtn, since the table is indexed with no bounds
    // check.
    return QLatin1String(buttonTable[button].name);
}

int buttonModalResult(TMsgDlgBtn button)
{
    return buttonTable[button].modalResult;
}

TForm *CreateMessageDialog(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons)
{
    // Held in a unique_ptr while children are built, so the form is freed if one of those steps
    // throws; ownership goes to the caller at the end.
    auto form = std::make_unique<TMessageForm>();
    form->SetCaption(type == mtCustom ? QCoreApplication::applicationName()
                                      : QLatin1String(typeCaptions[type]));
    form->SetPosition(poScreenCenter);
    const QFontMetrics metrics(form->Font()->toQFont());
    const int margin = 12;
    int left = margin;

    // With an icon, a 32x32 label sits at the margin and the text starts at 12 + 32 + 12 = 56
    // instead of 12.
    if (const QStyle::StandardPixmap icon = iconOf(type); icon != QStyle::SP_CustomBase) {
        auto *image = new TLabel(form.get());
        image->SetName(QStringLiteral("Image"));
        image->SetParent(form.get());
        const QPixmap pixmap = QApplication::style()->standardIcon(icon).pixmap(32, 32);
        static_cast<QLabel *>(image->widget())->setPixmap(pixmap);
        image->SetBounds(margin, margin, 32, 32);
        left += 32 + margin;
    }

    auto *message = new TLabel(form.get());
    message->SetName(QStringLiteral("Message"));
    message->SetParent(form.get());
    message->SetCaption(text);
    // Text is measured wrapped at 400 pixels of width with practically unbounded height; the label
    // gets 4 extra pixels of width and at least 16 of height.
    const QRect textRect = metrics.boundingRect(QRect(0, 0, 400, 10000),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, text);
    static_cast<QLabel *>(message->widget())->setWordWrap(true);
    message->SetBounds(left, margin, textRect.width() + 4, std::max(textRect.height(), 16));

    // Unique kinds in the order of the table, as the dialog always shows them.
    TMsgDlgButtons kinds;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (buttons.contains(TMsgDlgBtn(b)))
            kinds.append(TMsgDlgBtn(b));
    // Example: {mbNo, mbYes} gives Yes as the default and No as the cancel kind; {mbAbort,
    // mbRetry} gives Abort as the default and mbOK as the cancel kind, which matches none of the
    // buttons.
    const TMsgDlgBtn defaultKind = kinds.contains(mbOK) ? mbOK
        : kinds.contains(mbYes)                         ? mbYes
        : kinds.isEmpty()                               ? mbOK
                                                        : kinds.first();
    const TMsgDlgBtn cancelKind = kinds.contains(mbCancel) ? mbCancel
        : kinds.contains(mbNo)                             ? mbNo
                                                           : mbOK;

    const int buttonWidth = 75, buttonHeight = 25, gap = 8;
    // Example: three buttons take 3 * (75 + 8) - 8 = 241 pixels.
    const int buttonsWidth = int(kinds.size()) * (buttonWidth + gap) - gap;
    const int contentWidth = std::max(left + message->Width(), buttonsWidth + 2 * margin - margin);
    // The form is at least as wide as the button row plus a margin on each side, e.g. 241 + 24 =
    // 265.
    const int width = std::max(contentWidth + margin, buttonsWidth + 2 * margin);
    // The buttons sit one margin below the taller of the text and the 32-pixel icon slot.
    const int top = margin + std::max(message->Height(), 32) + margin;
    // Starting half the spare width in centres the row.
    int x = (width - buttonsWidth) / 2;
    for (const TMsgDlgBtn kind : kinds) {
        auto *button = new TBitBtn(form.get());
        button->SetName(buttonName(kind));
        button->SetParent(form.get());
        button->SetCaption(QLatin1String(buttonTable[kind].caption));
        button->SetModalResult(buttonTable[kind].modalResult);
        button->SetDefault(kind == defaultKind);
        button->SetCancel(kind == cancelKind);
        button->SetBounds(x, top, buttonWidth, buttonHeight);
        x += buttonWidth + gap;
    }
    form->SetBounds(0, 0, width, top + buttonHeight + margin);
    return form.release();
}

int MessageDlg(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons)
{
    // The unique_ptr deletes the dialog once ShowModal returns.
    std::unique_ptr<TForm> dialog(CreateMessageDialog(text, type, buttons));
    return dialog->ShowModal();
}

void HandleException(const std::exception &e)
{
    // EAbort is the silent exception, so no box is shown for it.
    if (dynamic_cast<const EAbort *>(&e))
        return;
    const auto *known = dynamic_cast<const Exception *>(&e);
    // Exception subclasses supply their own message; any other std::exception shows its what()
    // text, decoded as UTF-8.
    MessageDlg(known ? known->message() : QString::fromUtf8(e.what()), mtError, { mbOK });
}

} // namespace plat
