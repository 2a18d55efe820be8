#include "core/machine/dwarf_lines.h"

#include <libdwarf/dwarf.h>
#include <libdwarf/libdwarf.h>

namespace {

// Takes the message out of a libdwarf error and frees the error.
std::string TakeError(Dwarf_Debug dbg, Dwarf_Error err) {
    if (!err) return "unknown libdwarf error";
    const char* text = dwarf_errmsg(err);
    std::string message = text ? text : "unknown libdwarf error";
    dwarf_dealloc(dbg, err, DW_DLA_ERROR);
    return message;
}

void DropError(Dwarf_Debug dbg, int rc, Dwarf_Error* err) {
    if (rc == DW_DLV_ERROR && *err) dwarf_dealloc(dbg, *err, DW_DLA_ERROR);
    *err = nullptr;
}

// Reads the rows of one unit's line program into record. DW_DLV_NO_ENTRY
// when the unit has none; DW_DLV_ERROR with *message when it is damaged.
int ReadUnitLines(Dwarf_Debug dbg, Dwarf_Die cu, LineTableRecord* record, std::string* message) {
    Dwarf_Error err = nullptr;
    Dwarf_Unsigned version = 0;
    Dwarf_Small tableCount = 0;
    Dwarf_Line_Context context = nullptr;
    int rc = dwarf_srclines_b(cu, &version, &tableCount, &context, &err);
    if (rc != DW_DLV_OK) {
        if (rc == DW_DLV_ERROR) *message = TakeError(dbg, err);
        return rc;
    }
    Dwarf_Line* rows = nullptr;
    Dwarf_Signed count = 0;
    rc = dwarf_srclines_from_linecontext(context, &rows, &count, &err);
    for (Dwarf_Signed i = 0; rc == DW_DLV_OK && i < count; ++i) {
        Dwarf_Unsigned line = 0;
        Dwarf_Addr address = 0;
        rc = dwarf_lineno(rows[i], &line, &err);
        if (rc == DW_DLV_OK) rc = dwarf_lineaddr(rows[i], &address, &err);
        if (rc != DW_DLV_OK) break;
        record->lines.push_back(static_cast<u32>(line));
        record->addresses.push_back(static_cast<u32>(address));
    }
    if (rc == DW_DLV_ERROR) *message = TakeError(dbg, err);
    dwarf_srclines_dealloc_b(context);
    return rc;
}

}  // namespace

DwarfLinesResult ReadLineTables(Elf* elf, size_t maxUnits, std::vector<LineTableRecord>* out,
                                std::string* error) {
    Dwarf_Debug dbg = nullptr;
    Dwarf_Error err = nullptr;
    int rc = dwarf_elf_init(elf, DW_DLC_READ, nullptr, nullptr, &dbg, &err);
    if (rc == DW_DLV_NO_ENTRY) return DwarfLinesResult::NoDebugInfo;
    if (rc != DW_DLV_OK) {
        *error = "damaged debug information: " + TakeError(dbg, err);
        if (dbg) {
            Dwarf_Error finishErr = nullptr;
            DropError(nullptr, dwarf_finish(dbg, &finishErr), &finishErr);
        }
        return DwarfLinesResult::Failed;
    }

    // Missing pieces (DW_DLV_NO_ENTRY) end the reading; damaged ones
    // (DW_DLV_ERROR) fail it, as damage found while opening does.
    std::string damage;
    for (size_t unit = 0; unit < maxUnits && damage.empty(); ++unit) {
        Dwarf_Unsigned next = 0;
        Dwarf_Half unitType = 0;
        rc = dwarf_next_cu_header_d(dbg, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &next, &unitType, &err);
        if (rc != DW_DLV_OK) {
            if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
            break;
        }
        Dwarf_Die cu = nullptr;
        rc = dwarf_siblingof_b(dbg, nullptr, true, &cu, &err);
        if (rc != DW_DLV_OK) {
            if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
            break;
        }
        LineTableRecord record;
        char* name = nullptr;
        rc = dwarf_diename(cu, &name, &err);
        if (rc == DW_DLV_OK && name) record.file = name;
        if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
        if (damage.empty()) rc = ReadUnitLines(dbg, cu, &record, &damage);
        dwarf_dealloc_die(cu);
        if (rc != DW_DLV_OK) break;
        out->push_back(std::move(record));
    }

    Dwarf_Error finishErr = nullptr;
    DropError(nullptr, dwarf_finish(dbg, &finishErr), &finishErr);
    if (!damage.empty()) {
        *error = "damaged debug information: " + damage;
        return DwarfLinesResult::Failed;
    }
    return DwarfLinesResult::Read;
}
