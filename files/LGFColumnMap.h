// CLGFColumnMap: how the value columns of a legacy result file become columns of a log,
// through the unit-mapping file of the device's model.
//
// The mapping file is "LGFUnitMapping.xml" beside the model definition (the device's
// Operation folder; docs/legacy-result-files.md):
//
//   <LGFFile>
//     <General>  <ParameterList ParamName=".." Key=".." LGFUnitMapping=".." Formula=".."/> ...
//     <DataList> entries for data-list snapshots only
//     <DTC>      entries for the freeze data of DTC read-outs only
//   </LGFFile>
//
// An entry maps the legacy column titled ParamName to the model parameter Key, in its unit
// LGFUnitMapping (the unit text or its unit key), the value converted by Formula from the
// legacy value DATA ("DATA" when absent). A mapped column is titled as the pages title
// that parameter's unit ("<name> (<unit>[:<<unit key>>])", the key in the key row), so the
// pages' offline views read it; its values keep the precision the file has, not the unit's
// decimal places. A column without an entry keeps its legacy title and an empty key. A
// device without a mapping file keeps every column as it was; a mapping that names what
// the model does not have is an error. A device that is not a product of the installation
// has no logs written for it.
#pragma once

#include <vector>

#include "formula/CompiledFormula.h"
#include "model/ModelParameter.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class CCSVWriter;
class CDTCItem;
class CParameterItem;

class CLGFColumnMap {
public:
    static const char16_t* const FILE_NAME;   // "LGFUnitMapping.xml"

    // Where the mapping comes from: the section of the mapping file ("DataList" or "DTC")
    // and the model list whose parameters the log's readers look for.
    enum class EKind { DataList, DTC };

    // Reads the device's mapping file and the model it maps to. False with the reason when
    // the product list does not name the device (exactly), so that nothing is written for
    // it, or when the mapping file is malformed or its model cannot be read. True when there
    // is no mapping file (columns stay as they are) or both were read.
    bool Load(const CString& device, EKind kind, CString& error);
    // Maps the legacy column titles from index first on. False with the reason when an
    // entry names a parameter or unit the model does not have, or a formula that reads
    // anything but DATA.
    bool MapColumns(const CStringArray& titles, int first, CString& error);

    void WriteTitles(CCSVWriter& writer) const;
    void WriteKeys(CCSVWriter& writer) const;
    // The value of legacy field text in column (counted from first): for a mapped column
    // whose text is a number, converted and written with as many decimals as keep the
    // text's last digit; else the text as it is.
    CString Value(int column, const CString& text) const;
    // The model's DTC of that code (its Lid written into the log), or null.
    const CDTCItem* FindDTC(const CString& code) const;

private:
    struct SEntry {
        CString strKey;
        CString strUnit;
        CString strFormula;
    };
    struct SColumn {
        CString strTitle;
        CString strKey;
        const CParameterItem* pItem = nullptr;   // null: the column is copied as it is
        CString strUnit;
        CCompiledFormula formula;
    };

    bool ReadMappingFile(const CString& path, CString& error);
    bool MapColumn(const CString& title, SColumn& column, CString& error) const;
    const CParameterItem* FindParameter(const CString& key) const;

    EKind m_eKind = EKind::DataList;
    CClassRef<CModelParameter> m_model;
    CMap<CString, SEntry> m_mapEntries;   // by legacy title; the kind's own entries over General's
    std::vector<SColumn> m_columns;
};
