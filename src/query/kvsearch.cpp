/*
 * A find dialog for the data set behind a grid. TkvSearchDialog keeps the options and the last
 * search text, builds a fresh TfrmSearchDlg on each Execute, and does the record scans in
 * SearchRecords. An optional TKvUserIntl supplies a font, captions and messages that replace the
 * built-in ones. When Next is pressed, the form reads its controls, scans from the beginning first
 * if asked and then from the cursor, and reports through the owner's BeforeSearch, AfterSearch and
 * OnSelectField events. Registration happens in both component constructors.
 */
#include "query/kvsearch.h"

#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/graphics.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListView>

#include <algorithm>
#include <mutex>

namespace zami {

void registerSearchComponents()
{
    static std::once_flag once;
    // call_once registers the classes and event signatures only the first time, however many
    // components are constructed.
    std::call_once(once, [] {
        plat::registerComponentClass<TkvSearchDialog>();
        plat::registerComponentClass<TKvUserIntl>();
        plat::registerEventSignature<QObject *, bool &>();
        plat::registerEventSignature<QObject *, const QString &, const QString &>();
    });
}

namespace {

// Only the first "%s" is replaced: "'%s' not found" with "abc" gives "'abc' not found". A pattern
// without "%s" is returned unchanged.
QString formatNotFound(QString pattern, const QString &text)
{
    const int at = pattern.indexOf(QLatin1String("%s"));
    if (at >= 0)
        pattern.replace(at, 2, text);
    return pattern;
}

// Only trailing whitespace is removed: "ab  " becomes "ab", while " ab" keeps its leading space.
QString trimRight(const QString &text)
{
    int end = int(text.size());
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Controls of the dialog sit at fixed places, as its design has them.
template<typename T>
T *place(plat::TComponent *owner, plat::TWinControl *parent, const char *name, int left, int top,
         int width, int height)
{
    // Each control gets the form as owner and either the form or a group box as parent, at fixed
    // bounds.
    auto *control = new T(owner);
    control->SetName(QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

} // namespace

void TKvUserMessages::Assign(const TKvUserMessages &other)
{
    // Exactly the three message texts are copied.
    NoActiveDataSet = other.NoActiveDataSet;
    SearchedTextBlank = other.SearchedTextBlank;
    SearchedTextNotFound = other.SearchedTextNotFound;
}

void TKvUserDialogInfo::Assign(const TKvUserDialogInfo &other)
{
    const QMetaObject *mo = metaObject();
    // The loop starts at propertyOffset, so it copies only the properties declared by the object's
    // most-derived class, not those of base classes such as objectName. other is read with the
    // same indexes, so it must be of that class.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        mo->property(i).write(this, mo->property(i).read(&other));
}

TKvUserIntl::TKvUserIntl(plat::TComponent *owner)
    : TComponent(owner)
    , m_font(new plat::TFont(this))
    , m_messages(new TKvUserMessages(this))
    , m_info(new TKvUserDialogInfo(this))
{
    registerSearchComponents();
    // Until SetDialogFont is called, the dialog font is MS Sans Serif at size 9.
    m_font->SetName(QStringLiteral("MS Sans Serif"));
    m_font->SetSize(9);
}

void TKvUserIntl::SetDialogFont(plat::TFont *font)
{
    // A null argument keeps the current value. The argument's values are copied in, so the
    // caller's object is not kept.
    if (font)
        m_font->Assign(font);
}

void TKvUserIntl::SetUserMessages(TKvUserMessages *messages)
{
    if (messages)
        m_messages->Assign(*messages);
}

void TKvUserIntl::SetUserDialogInfo(TKvUserDialogInfo *info)
{
    if (info)
        m_info->Assign(*info);
}

TkvSearchDialog::TkvSearchDialog(plat::TComponent *owner)
    : TComponent(owner)
{
    registerSearchComponents();
}

TkvSearchDialog::~TkvSearchDialog()
{
    // m_dialog is non-null only while Execute is running the dialog.
    delete m_dialog.data();
}

const TKvUserMessages &TkvSearchDialog::Messages() const
{
    // Messages come from the linked UserIntl when there is one, otherwise from the component's own
    // defaults.
    return m_userIntl ? *m_userIntl->UserMessages() : m_ownMessages;
}

void TkvSearchDialog::ComponentRemoved(plat::TComponent *component)
{
    // The link is dropped when that UserIntl is removed, so Messages falls back to the component's
    // own texts.
    if (component == m_userIntl)
        m_userIntl = nullptr;
}

plat::TDataSet *TkvSearchDialog::CheckTarget() const
{
    // Throws ESearchError with NoActiveDataSet when there is no grid, the grid has no data set, or
    // the set is closed. Execute and every search call this first.
    plat::TDataSet *dataSet = m_grid ? m_grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        throw ESearchError(Messages().NoActiveDataSet);
    return dataSet;
}

bool TkvSearchDialog::Execute()
{
    plat::TDataSet *dataSet = CheckTarget();
    // The dialog has no owner; unique_ptr frees it when Execute leaves, normally or through an
    // exception.
    std::unique_ptr<TfrmSearchDlg> dialog(new TfrmSearchDlg(nullptr, this));
    m_dialog = dialog.get();
    dialog->cbbText->SetText(LastSearchText);
    dialog->SetCaption(Caption);
    dialog->chkCase->SetChecked(CaseSensitive);
    dialog->chkWholeWords->SetChecked(WholeWordsOnly);
    (Direction == sdForward ? dialog->rbForward : dialog->rbBackward)->SetChecked(true);
    (Origin == soFromCursor ? dialog->rbCursor : dialog->rbBeginning)->SetChecked(true);
    // The list is sorted, by label (see FillFields), only when SortFields is sfSortByFieldName.
    dialog->FillFields(dataSet, SortFields == sfSortByFieldName);

    // OnShow runs once the form appears. The user captions are applied before OnInitDialog so the
    // handler can still override them. Drop-down rows get the font height plus 2 pixels; a
    // 13-pixel font gives 15-pixel rows.
    dialog->OnShow = [this, dlg = dialog.get()](QObject *) {
        if (m_userIntl)
            dlg->ApplyUserIntl();
        if (auto *list = dlg->cbbFields->widget()->findChild<QListView *>()) {
            const QFontMetrics metrics(dlg->cbbFields->widget()->font());
            list->setStyleSheet(
                QStringLiteral("QListView::item { height: %1px; }").arg(metrics.height() + 2));
        }
        OnInitDialog(dlg);
        dlg->cbbText->SetFocus();
    };
    const int result = dialog->ShowModal();
    // Only the search text is copied back. Changes the user made to case, words, direction or
    // origin are not kept in the component.
    LastSearchText = dialog->cbbText->Text();
    m_dialog = nullptr;
    return result == plat::mrOk;
}

bool TkvSearchDialog::SearchRecords(const QString &fieldName, const QString &text,
                                    bool fromBeginning, TSearchDirection direction, bool wholeWords,
                                    bool caseSensitive)
{
    plat::TDataSet *dataSet = CheckTarget();
    // The set is put into browse state before the cursor moves.
    dataSet->CheckBrowseMode();
    dataSet->DisableControls();
    const plat::TBookmark start = dataSet->GetBookmark();
    const bool forward = direction == sdForward;
    // The first move steps off the current record so it is not found again. Starting from the
    // beginning then jumps to the first record going forward, or the last going backward.
    forward ? dataSet->Next() : dataSet->Prior();
    if (fromBeginning)
        forward ? dataSet->First() : dataSet->Last();

    plat::TField *field = dataSet->FindField(fieldName);
    const QString wanted = caseSensitive ? text : text.toUpper();
    // Trace: the cursor is on record 3 of 5, searching forward from the cursor. Records 4 and 5
    // are checked, Next at 5 sets Eof, and the cursor returns to 3 with false. A field name the
    // set lacks gives a null field, and so no match.
    while (field && !(forward ? dataSet->Eof() : dataSet->Bof())) {
        QString cell = trimRight(m_grid->CellText(field));
        if (!caseSensitive)
            cell = cell.toUpper();
        // Case is ignored by upper-casing both sides. Whole words means the entire trimmed cell
        // equals the text, so "ab" matches "ab  " but not "ab cd". A hit leaves the cursor on the
        // matching record.
        if (wholeWords ? cell == wanted : cell.contains(wanted)) {
            dataSet->EnableControls();
            return true;
        }
        // At the last (or first) record a move sets the end flag without moving.
        forward ? dataSet->Next() : dataSet->Prior();
    }
    dataSet->GotoBookmark(start);
    dataSet->EnableControls();
    return false;
}

TSearchGroup::TSearchGroup(plat::TComponent *owner)
    : TWinControl(owner, new QGroupBox)
{ }

QGroupBox *TSearchGroup::box() const
{
    // Always valid, since the constructor gives this control a QGroupBox.
    return static_cast<QGroupBox *>(widget());
}

QString TSearchGroup::Caption() const
{
    return box()->title();
}

void TSearchGroup::SetCaption(const QString &caption)
{
    box()->setTitle(caption);
}

TfrmSearchDlg::TfrmSearchDlg(plat::TComponent *owner, TkvSearchDialog *search)
    : TForm(owner)
    , m_search(search)
{
    SetName(QStringLiteral("frmSearchDlg"));
    // The form is built in code at a fixed 339 by 216 client size. KeyPreview lets FormKeyDown see
    // Enter and Escape before the focused control does.
    SetClientWidth(339);
    SetClientHeight(216);
    SetKeyPreview(true);
    SetPosition(plat::poScreenCenter);
    widget()->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                             | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblText = place<plat::TLabel>(this, this, "lblText", 8, 12, 80, 16);
    cbbText = place<plat::TComboBox>(this, this, "cbbText", 92, 8, 150, 21);
    // A simple-style combo box, edited as plain text.
    cbbText->SetStyle(plat::csSimple);
    btnNext = place<plat::TBitBtn>(this, this, "btnNext", 252, 8, 79, 25);
    btnNext->SetDefault(true);
    btnClose = place<plat::TBitBtn>(this, this, "btnClose", 252, 38, 79, 25);
    btnClose->SetCancel(true);
    grpOptions = place<TSearchGroup>(this, this, "grpOptions", 8, 38, 234, 62);
    chkCase = place<plat::TCheckBox>(this, grpOptions, "chkCase", 10, 18, 210, 18);
    chkWholeWords = place<plat::TCheckBox>(this, grpOptions, "chkWholeWords", 10, 38, 210, 18);
    grpFields = place<TSearchGroup>(this, this, "grpFields", 8, 104, 323, 48);
    cbbFields = place<plat::TComboBox>(this, grpFields, "cbbFields", 10, 18, 300, 21);
    cbbFields->SetStyle(plat::csDropDownList);
    grpDirection = place<TSearchGroup>(this, this, "grpDirection", 8, 156, 130, 56);
    rbForward = place<plat::TRadioButton>(this, grpDirection, "rbForward", 10, 16, 110, 18);
    rbBackward = place<plat::TRadioButton>(this, grpDirection, "rbBackward", 10, 34, 110, 18);
    grpOrigin = place<TSearchGroup>(this, this, "grpOrigin", 144, 156, 187, 56);
    rbCursor = place<plat::TRadioButton>(this, grpOrigin, "rbCursor", 10, 16, 170, 18);
    rbBeginning = place<plat::TRadioButton>(this, grpOrigin, "rbBeginning", 10, 34, 170, 18);

    // The platform's captions until a UserIntl gives its own.
    const TKvUserDialogInfo defaults;
    lblText->SetCaption(defaults.LblSearchText);
    btnNext->SetCaption(defaults.BtnNext);
    btnClose->SetCaption(defaults.BtnClose);
    grpOptions->SetCaption(defaults.GrpOptions);
    chkCase->SetCaption(defaults.ChkCaseSentitive);
    chkWholeWords->SetCaption(defaults.ChkWholeWords);
    grpFields->SetCaption(defaults.GrpFields);
    grpDirection->SetCaption(defaults.GrpDirection);
    rbForward->SetCaption(defaults.RbForward);
    rbBackward->SetCaption(defaults.RbBackward);
    grpOrigin->SetCaption(defaults.GrpOrigin);
    rbCursor->SetCaption(defaults.RbFromCursor);
    rbBeginning->SetCaption(defaults.RbFromBeginning);

    // Handlers are bound here because the form is not loaded from a design.
    btnNext->OnClick = plat::TNotifyEvent(this, &TfrmSearchDlg::btnNextClick);
    btnClose->OnClick = plat::TNotifyEvent(this, &TfrmSearchDlg::btnCloseClick);
    cbbFields->OnChange = plat::TNotifyEvent(this, &TfrmSearchDlg::cbbFieldsChange);
    rbBeginning->OnClick = plat::TNotifyEvent(this, &TfrmSearchDlg::rbBeginningClick);
    OnKeyDown = plat::TKeyEvent(this, &TfrmSearchDlg::FormKeyDown);
}

void TfrmSearchDlg::FillFields(plat::TDataSet *dataSet, bool sortByLabel)
{
    QStringList lines;
    for (plat::TField *field : dataSet->Fields())
        if (field->Visible())
            lines << field->DisplayLabel() + QLatin1Char('\t') + field->FieldName();
    if (sortByLabel)
        std::sort(lines.begin(), lines.end());
    QStringList labels;
    FieldNames.clear();
    for (const QString &line : lines) {
        labels << line.section(QLatin1Char('\t'), 0, 0);
        // FieldNames[i] is the field shown as combo item i.
        FieldNames << line.section(QLatin1Char('\t'), 1);
    }
    // Filling is no choice of the user: OnSelectField stays quiet.
    const plat::GuardLocker locker(m_filling);
    cbbFields->SetItems(labels);
    if (!labels.isEmpty())
        cbbFields->SetItemIndex(0);
}

void TfrmSearchDlg::ApplyUserIntl()
{
    TKvUserIntl *intl = m_search->UserIntl();
    if (!intl)
        return;
    // Replaces the font and every caption set in the constructor with the UserIntl's.
    Font()->Assign(intl->DialogFont());
    const TKvUserDialogInfo &info = *intl->UserDialogInfo();
    lblText->SetCaption(info.LblSearchText);
    btnNext->SetCaption(info.BtnNext);
    btnClose->SetCaption(info.BtnClose);
    grpOptions->SetCaption(info.GrpOptions);
    chkCase->SetCaption(info.ChkCaseSentitive);
    chkWholeWords->SetCaption(info.ChkWholeWords);
    grpFields->SetCaption(info.GrpFields);
    grpDirection->SetCaption(info.GrpDirection);
    rbForward->SetCaption(info.RbForward);
    rbBackward->SetCaption(info.RbBackward);
    grpOrigin->SetCaption(info.GrpOrigin);
    rbCursor->SetCaption(info.RbFromCursor);
    rbBeginning->SetCaption(info.RbFromBeginning);
}

bool TfrmSearchDlg::SelectFieldLabel(const QString &label)
{
    // The label must match an item's text exactly; on a miss, the selection is left unchanged.
    const int index = int(cbbFields->Items().indexOf(label));
    if (index < 0)
        return false;
    cbbFields->SetItemIndex(index);
    return true;
}

void TfrmSearchDlg::btnNextClick(QObject *)
{
    try {
        m_search->BeforeSearch(this);
    } catch (const plat::EAbort &) {
        return;
    }
    const QString text = cbbText->Text();
    // Blank text is refused only when ShowMessages is on. Otherwise the search goes ahead, and
    // outside whole-words mode the empty text matches the first record reached.
    if (m_search->ShowMessages && text.isEmpty()) {
        showMessage(m_search->Messages().SearchedTextBlank, true);
        cbbText->SetFocus();
        return;
    }
    m_search->CheckTarget();
    // With no item selected, index -1 gives an empty name, which finds no field and so reports not
    // found.
    const QString fieldName = FieldNames.value(cbbFields->ItemIndex());
    const auto direction
        = rbForward->Checked() ? TkvSearchDialog::sdForward : TkvSearchDialog::sdBackward;
    const bool words = chkWholeWords->Checked();
    const bool sensitive = chkCase->Checked();
    // The origin is switched to cursor either way, so the next Next continues after this point. A
    // hit here returns without calling AfterSearch; a miss falls through to a scan from the
    // cursor.
    if (rbBeginning->Checked()) {
        const bool found
            = m_search->SearchRecords(fieldName, text, true, direction, words, sensitive);
        rbCursor->SetChecked(true);
        if (found)
            return;
    }
    bool found = m_search->SearchRecords(fieldName, text, false, direction, words, sensitive);
    m_search->AfterSearch(this, found);
    if (!found && m_search->ShowMessages)
        showMessage(formatNotFound(m_search->Messages().SearchedTextNotFound, text), false);
}

void TfrmSearchDlg::btnCloseClick(QObject *)
{
    // Escape and the Close button both end up here: the modal result is cancel and the form
    // closes.
    SetModalResult(plat::mrCancel);
    Close();
}

void TfrmSearchDlg::cbbFieldsChange(QObject *)
{
    // Changes made while FillFields holds the guard are ignored.
    if (m_filling.isLocked())
        return;
    const int index = cbbFields->ItemIndex();
    m_search->OnSelectField(this, index >= 0 ? FieldNames.value(index) : QString(),
                            cbbFields->Text());
}

void TfrmSearchDlg::rbBeginningClick(QObject *)
{
    // Whenever From beginning ends up unchecked, From cursor is checked.
    if (!rbBeginning->Checked())
        rbCursor->SetChecked(true);
}

void TfrmSearchDlg::FormKeyDown(QObject *, int &key, int)
{
    if (key == Qt::Key_Escape) {
        // The key is zeroed so nothing else treats it as unhandled. Enter runs the same path as
        // the Next button.
        key = 0;
        btnCloseClick(btnClose);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        btnNextClick(btnNext);
    }
}

void TfrmSearchDlg::showMessage(const QString &text, bool error)
{
    // Blank-text notices show as errors; not-found notices show as information.
    plat::MessageDlg(text, error ? plat::mtError : plat::mtInformation, { plat::mbOK });
}

} // namespace zami
