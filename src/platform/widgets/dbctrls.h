#pragma once

#include "platform/core/guard.h"
#include "platform/data/datasource.h"
#include "platform/widgets/stdcontrols.h"

#include <functional>

namespace plat {

//! The link of a data-aware control to one field of a data source.
class TFieldDataLink : public TDataLink
{
public:
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    //! The linked field; null when the dataset is closed or has no such field.
    TField *Field() const { return m_field; }
    //! The field can be changed through the control.
    bool CanModify() const;
    //! Puts the dataset in edit state; false when the field cannot be changed.
    bool Edit();
    //! The control holds a change not yet written to the field.
    bool IsModified() const { return m_modified; }
    void Modified() { m_modified = true; }
    //! Shows the field's value again, dropping the control's change.
    void Reset();
    //! Writes a pending change into the field.
    void UpdateRecord();
    //! The control the link serves; TField::FocusControl focuses it.
    TWinControl *Control() const { return m_control; }
    void SetControl(TWinControl *control) { m_control = control; }

    std::function<void()> OnDataChange; //!< show the field's value
    std::function<void()> OnUpdateData; //!< write the control's value
    std::function<void()> OnEditingChange;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void DataSetChanged() override { RecordChanged(nullptr); }
    void RecordChanged(TField *field) override;
    void UpdateData() override;
    bool FocusControl(TField *field) override;

private:
    void updateField();
    QString m_fieldName;
    TField *m_field = nullptr;
    TWinControl *m_control = nullptr;
    bool m_modified = false;
};

//! An edit bound to a field: shows its display text, its edit text while
//! the dataset edits, puts the dataset in edit on typing and writes the
//! field on leaving or Enter.
class TDBEdit : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    explicit TDBEdit(TComponent *owner = nullptr);
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    TField *Field() const { return m_link.Field(); }
    TFieldDataLink &DataLink() { return m_link; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    //! Writes the text into the field; false (the user kept in the edit) when refused.
    bool updateRecord();
    TFieldDataLink m_link;
    bool m_readOnly = false;
    Guard m_showing;
};

//! A combo box bound to a field's text.
class TDBComboBox : public TComboBox
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    explicit TDBComboBox(TComponent *owner = nullptr);
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    TField *Field() const { return m_link.Field(); }
    //! Then shows the field's text again.
    void SetItems(const QStringList &items) override;
    //! Then shows the field's text again.
    void SetStyle(TComboBoxStyle style) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void changed();
    TFieldDataLink m_link;
    bool m_readOnly = false;
    Guard m_showing;
};

//! A check box bound to a field: checked when the field's text matches one
//! of ValueChecked (";"-separated, ignoring case), unchecked for
//! ValueUnchecked or no value, grayed otherwise.
class TDBCheckBox : public TCheckBox
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)

public:
    enum State { cbUnchecked, cbChecked, cbGrayed };
    explicit TDBCheckBox(TComponent *owner = nullptr);
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    QString ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString &values);
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString &values);
    TField *Field() const { return m_link.Field(); }
    State GetState() const;
    //! Toggles as a click does: only when the dataset can be put in edit.
    Q_INVOKABLE void Toggle();

private:
    void show();
    void write();
    TFieldDataLink m_link;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
    bool m_readOnly = false;
};

} // namespace plat
