/*
 * Turns THUMB instruction bits 15-6 into a form, a handler and an inline kind. The ordered fill
 * steps map index ranges to forms, some through small functions that pick the form from the index
 * bits. ThumbInitTable replays those steps to fill three tables that must agree at each index, so
 * it has to run before they are used for decoding.
 */
#include "core/cpu/thumb_decode.h"

#include "core/cpu/thumb_inline.h"

#include "core/machine/log.h"

ThumbForm ThumbDecodeForm[1024];
// Kind 0 is also ThumbForm::Unknown, so it can stand for "not inline"; form numbers must stay
// below 256 to fit.
u8 thumb_ops::InlineKind[1024];

namespace {

// Indexed by form number: the entries expand from the same list as the ThumbForm enum, with
// Unknown first in both.
constexpr InsnHandler kThumbHandlers[kThumbFormCount] = {
    &ThumbUnknown,
#define MIRELO_HANDLER_ENTRY(name) &Thumb##name,
    MIRELO_THUMB_FORMS(MIRELO_HANDLER_ENTRY)
#undef MIRELO_HANDLER_ENTRY
};

constexpr const char* kThumbNames[kThumbFormCount] = {
    "ThumbUnknown",
#define MIRELO_NAME_ENTRY(name) "Thumb" #name,
    MIRELO_THUMB_FORMS(MIRELO_NAME_ENTRY)
#undef MIRELO_NAME_ENTRY
};

ThumbForm Offset(ThumbForm base, u32 n) { return static_cast<ThumbForm>(static_cast<u32>(base) + n); }

// Ignores the index, so a range with a single form still fits the formOf pointer.
template <ThumbForm form>
ThumbForm Fixed(u32) {
    return form;
}
// Relies on the ALU forms being listed in opcode order: index 0x10D gives And + 13, Mul.
ThumbForm AluOp(u32 index) { return Offset(ThumbForm::And, index & 0xF); }
// Bits 9-8 choose ADD, CMP, MOV; bits 7-6 (H1, H2) the register halves.
ThumbForm HiRegOp(u32 index) { return Offset(ThumbForm::AddLoLo, index & 0xF); }
// Index bit 0 is instruction bit 6, which selects r8-r15 as the source.
ThumbForm BranchExchange(u32 index) { return (index & 1) ? ThumbForm::BxHi : ThumbForm::Bx; }
ThumbForm RegOffset(u32 index) {
    constexpr ThumbForm kForms[8] = {ThumbForm::StrReg, ThumbForm::StrhReg, ThumbForm::StrbReg, ThumbForm::LdsbReg,
                                     ThumbForm::LdrReg, ThumbForm::LdrhReg, ThumbForm::LdrbReg, ThumbForm::LdshReg};
    // Instruction bits 11-9: index 0x158 gives 3, LdsbReg.
    return kForms[(index >> 3) & 7];
}
ThumbForm ImmOffset(u32 index) {
    constexpr ThumbForm kForms[6] = {ThumbForm::StrImm,  ThumbForm::LdrImm,  ThumbForm::StrbImm,
                                     ThumbForm::LdrbImm, ThumbForm::StrhImm, ThumbForm::LdrhImm};
    // Each form spans 32 indexes, one per imm5 value: 0x200 gives 0x80 >> 5 = 4, StrhImm.
    return kForms[((index - 0x180) >> 5) % 6];
}
// Instruction bits 11-8 are the condition: index 0x377 gives 13, Ble.
ThumbForm CondBranch(u32 index) { return Offset(ThumbForm::Beq, (index >> 2) & 0xF); }

}  // namespace

// Both bounds are inclusive. Indexes in the gaps, such as 0x378-0x37B, keep ThumbForm::Unknown.
const ThumbFillStep kThumbFillSteps[] = {
    {"LSL Rd, Rs, #imm5", 0x000, 0x01F, Fixed<ThumbForm::LslImm>},
    {"LSR Rd, Rs, #imm5", 0x020, 0x03F, Fixed<ThumbForm::LsrImm>},
    {"ASR Rd, Rs, #imm5", 0x040, 0x05F, Fixed<ThumbForm::AsrImm>},
    {"ADD Rd, Rs, Rn", 0x060, 0x067, Fixed<ThumbForm::AddReg>},
    {"SUB Rd, Rs, Rn", 0x068, 0x06F, Fixed<ThumbForm::SubReg>},
    {"ADD Rd, Rs, #imm3", 0x070, 0x077, Fixed<ThumbForm::AddImm3>},
    {"SUB Rd, Rs, #imm3", 0x078, 0x07F, Fixed<ThumbForm::SubImm3>},
    {"MOV Rd, #imm8", 0x080, 0x09F, Fixed<ThumbForm::MovImm>},
    {"CMP Rd, #imm8", 0x0A0, 0x0BF, Fixed<ThumbForm::CmpImm>},
    {"ADD Rd, #imm8", 0x0C0, 0x0DF, Fixed<ThumbForm::AddImm8>},
    {"SUB Rd, #imm8", 0x0E0, 0x0FF, Fixed<ThumbForm::SubImm8>},
    {"ALU operations", 0x100, 0x10F, AluOp},
    {"hi-register ADD, CMP, MOV", 0x110, 0x11B, HiRegOp},
    {"BX", 0x11C, 0x11D, BranchExchange},
    {"LDR Rd, [PC, #imm8]", 0x120, 0x13F, Fixed<ThumbForm::LdrPc>},
    {"load/store, register offset", 0x140, 0x17F, RegOffset},
    {"load/store, immediate offset", 0x180, 0x23F, ImmOffset},
    {"STR Rd, [SP, #imm8]", 0x240, 0x25F, Fixed<ThumbForm::StrSp>},
    {"LDR Rd, [SP, #imm8]", 0x260, 0x27F, Fixed<ThumbForm::LdrSp>},
    {"ADD Rd, PC, #imm8", 0x280, 0x29F, Fixed<ThumbForm::AddPc>},
    {"ADD Rd, SP, #imm8", 0x2A0, 0x2BF, Fixed<ThumbForm::AddSp>},
    {"ADD SP, #imm7", 0x2C0, 0x2C1, Fixed<ThumbForm::AddSpImm>},
    {"ADD SP, #-imm7", 0x2C2, 0x2C3, Fixed<ThumbForm::SubSpImm>},
    {"PUSH", 0x2D0, 0x2D3, Fixed<ThumbForm::Push>},
    {"PUSH with LR", 0x2D4, 0x2D7, Fixed<ThumbForm::PushLr>},
    {"POP", 0x2F0, 0x2F3, Fixed<ThumbForm::Pop>},
    {"POP with PC", 0x2F4, 0x2F7, Fixed<ThumbForm::PopPc>},
    {"STMIA", 0x300, 0x31F, Fixed<ThumbForm::Stmia>},
    {"LDMIA", 0x320, 0x33F, Fixed<ThumbForm::Ldmia>},
    {"conditional branch", 0x340, 0x377, CondBranch},
    {"SWI", 0x37C, 0x37F, Fixed<ThumbForm::Swi>},
    {"B", 0x380, 0x39F, Fixed<ThumbForm::Branch>},
    {"BL, first half", 0x3C0, 0x3DF, Fixed<ThumbForm::BranchLinkHigh>},
    {"BL, second half", 0x3E0, 0x3FF, Fixed<ThumbForm::BranchLinkLow>},
};
// Counted here because the header declares the array without a size.
const u32 kThumbFillStepCount = sizeof(kThumbFillSteps) / sizeof(kThumbFillSteps[0]);

InsnHandler ThumbHandlerOf(ThumbForm form) { return kThumbHandlers[static_cast<u32>(form)]; }
const char* ThumbFormName(ThumbForm form) { return kThumbNames[static_cast<u32>(form)]; }

void ThumbInitTable() {
    // Each index is first set to Unknown, which also clears its inline kind, and then overwritten
    // by the step that covers it.
    ForEachThumbFill([](u32 index, ThumbForm form) {
        ThumbDecodeForm[index] = form;
        ThumbDecodeTable[index] = ThumbHandlerOf(form);
        thumb_ops::InlineKind[index] = thumb_ops::IsInlineForm(form) ? static_cast<u8>(form) : 0;
    });
}

// An undefined encoding holds the PC: it is attempted again at the next step
// while the devices keep running, and an interrupt can still leave it.
u32 ThumbUnknown() {
    CoreLog(LogDbg, "Unknown thumb instruction");
    // Returns cycles without calling ThumbFetchNext, which is what leaves the PC in place.
    return 2;
}
