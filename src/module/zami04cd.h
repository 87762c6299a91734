#pragma once

#include "single/singlecd.h"

#include <array>

namespace plat {
class TFloatField;
class TStringField;
} // namespace plat

namespace zami {

//! The data module of the contract item category program: the application
//! server "Vemi11S.Class1", the provider "pvdMain" and the persistent fields
//! of the category table. A code entered that already exists is refused.
class TdmZami04 : public TdmSingle
{
    Q_OBJECT

public:
    explicit TdmZami04(plat::TComponent *owner = nullptr);
    void AfterConstruction() override;

    // The field components, in the order the program declares them.
    plat::TStringField *cdsMainCOMPANY = nullptr, *cdsMainCREATOR = nullptr,
                       *cdsMainUSR_GROUP = nullptr, *cdsMainCREATE_DATE = nullptr,
                       *cdsMainMODIFIER = nullptr, *cdsMainMODI_DATE = nullptr;
    plat::TFloatField *cdsMainFLAG = nullptr;
    plat::TStringField *cdsMainMA001 = nullptr, *cdsMainMA002 = nullptr;
    //! UDF01..UDF06, then UDF07..UDF12 (null in release 7).
    std::array<plat::TStringField *, 12> cdsMainUDFText {};
    //! UDF51..UDF56, then UDF57..UDF62 (null in release 7).
    std::array<plat::TFloatField *, 12> cdsMainUDFNumber {};

    //! An entered code that exists already: message "000002" with the
    //! field's label, and the entry is abandoned.
    Q_INVOKABLE void cdsMainMA001Validate(plat::TField *Sender);
};

} // namespace zami
