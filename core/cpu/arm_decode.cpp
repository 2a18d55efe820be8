/*
 * Sorts ARM instructions into forms and fills the lookup tables that lead from an instruction to
 * its handler. A table index has 12 bits: h, the upper eight, is instruction bits 27-20, and l,
 * the lower four, is bits 7-4. Each fill step pairs a region of h and l with a function that picks
 * the form there. BuildArmDecodeTable stores form and handler for each index it is given, then
 * derives from the stored forms the kinds for inline execution, which are also indexed by
 * condition.
 */
#include "core/cpu/arm_decode.h"

#include "core/cpu/arm_inline.h"

// Holds null pointers until BuildArmDecodeTable has run, so that call must come before any
// dispatch through it.
InsnHandler ArmDecodeTable[4096];
ArmForm ArmDecodeForm[4096];

namespace {

// Indexed by the value of ArmForm. The names below expand the same list with the unknown form at
// 0, so both arrays stay in step when a form is added to the list.
constexpr InsnHandler kArmHandlers[kArmFormCount] = {
    &ArmUnknown,
#define MIRELO_HANDLER_ENTRY(name) &Arm##name,
    MIRELO_ARM_FORMS(MIRELO_HANDLER_ENTRY)
#undef MIRELO_HANDLER_ENTRY
};

constexpr const char* kArmNames[kArmFormCount] = {
    "ArmUnknown",
#define MIRELO_NAME_ENTRY(name) "Arm" #name,
    MIRELO_ARM_FORMS(MIRELO_NAME_ENTRY)
#undef MIRELO_NAME_ENTRY
};

// [operation][ShImm, ShReg, Imm][S]; the test operations always set flags.
#define DPW(op)                                                                        \
    {{{ArmForm::op##ShImm, ArmForm::op##SShImm}, {ArmForm::op##ShReg, ArmForm::op##SShReg}, \
      {ArmForm::op##Imm, ArmForm::op##SImm}}}
#define DPT(op)                                                                            \
    {{{ArmForm::op##ShImm, ArmForm::op##ShImm}, {ArmForm::op##ShReg, ArmForm::op##ShReg}, \
      {ArmForm::op##Imm, ArmForm::op##Imm}}}
struct DpRow {
    ArmForm f[3][2];
};
// Rows follow the operation field, instruction bits 24-21. For h = 0x35, (h >> 1) & 0xF is 10, the
// Cmp row. Test rows repeat one form in both S columns, so a clear S bit still finds a valid
// entry.
constexpr DpRow kDpForms[16] = {DPW(And), DPW(Eor), DPW(Sub), DPW(Rsb), DPW(Add), DPW(Adc),
                                DPW(Sbc), DPW(Rsc), DPT(Tst), DPT(Teq), DPT(Cmp), DPT(Cmn),
                                DPW(Orr), DPW(Mov), DPW(Bic), DPW(Mvn)};
#undef DPW
#undef DPT

// Works only while the forms counted from base are consecutive in ArmForm; reordering the form
// list would silently select other handlers.
ArmForm Offset(ArmForm base, u32 n) { return static_cast<ArmForm>(static_cast<u32>(base) + n); }

ArmForm DpShImm(u32 h, u32) { return kDpForms[(h >> 1) & 0xF].f[0][h & 1]; }
ArmForm DpShReg(u32 h, u32) { return kDpForms[(h >> 1) & 0xF].f[1][h & 1]; }
ArmForm DpImm(u32 h, u32) { return kDpForms[(h >> 1) & 0xF].f[2][h & 1]; }

// Bit 0 of h is S and bit 1 accumulate, so the forms must run Mul, MulS, Mla, MlaS. The long
// multiplies add bit 2 for signed.
ArmForm Multiply(u32 h, u32) { return Offset(ArmForm::Mul, h & 3); }
ArmForm MultiplyLong(u32 h, u32) { return Offset(ArmForm::Umull, h & 7); }
ArmForm Swap(u32 h, u32) { return h == 0x10 ? ArmForm::Swp : ArmForm::Swpb; }
ArmForm Mrs(u32 h, u32) { return h == 0x10 ? ArmForm::MrsCpsr : ArmForm::MrsSpsr; }
ArmForm MsrReg(u32 h, u32) { return h == 0x12 ? ArmForm::MsrCpsr : ArmForm::MsrSpsr; }
ArmForm Bx(u32, u32) { return ArmForm::BranchExchange; }
ArmForm MsrImm(u32 h, u32) { return h == 0x32 ? ArmForm::MsrCpsrImm : ArmForm::MsrSpsrImm; }

// Addressing variant of single and halfword transfers: RegPreUp ... ImmPostDown.
u32 TransferVariant(bool immediate, u32 h) {
    const u32 pre = (h >> 4) & 1, up = (h >> 3) & 1;
    // An immediate offset, pre-indexed and downward, gives 4 + 0 + 1 = 5, ImmPreDown. The
    // write-back bit is not part of the variant.
    return (immediate ? 4 : 0) + (pre ? 0 : 2) + (up ? 0 : 1);
}
ArmForm HalfStore(u32 h, u32) { return Offset(ArmForm::StrhRegPreUp, TransferVariant((h >> 2) & 1, h)); }
ArmForm HalfLoad(u32 h, u32 l) {
    const ArmForm base = l == 0xB ? ArmForm::LdrhRegPreUp : l == 0xD ? ArmForm::LdrsbRegPreUp : ArmForm::LdrshRegPreUp;
    return Offset(base, TransferVariant((h >> 2) & 1, h));
}
ArmForm Single(u32 h, u32) {
    const bool byte = (h >> 2) & 1, load = h & 1;
    const ArmForm base = byte ? (load ? ArmForm::LdrbRegPreUp : ArmForm::StrbRegPreUp)
                              : (load ? ArmForm::LdrRegPreUp : ArmForm::StrRegPreUp);
    // Here a clear bit 25 means an immediate offset, the reverse of data processing; halfword
    // transfers use bit 22, set for immediate.
    return Offset(base, TransferVariant(((h >> 5) & 1) == 0, h));
}
// The order is store before load within DA, IA, DB, IB: h = 0x8B gives (1 << 1) | 1 = 3, LdmIA.
// The user-bank and write-back bits are left to the handler, which reads them from the opcode.
ArmForm Block(u32 h, u32) { return Offset(ArmForm::StmDA, (((h >> 3) & 3) << 1) | (h & 1)); }
ArmForm Branch(u32 h, u32) {
    // back is bit 23, the sign of the branch offset, so the direction is already settled by the
    // table index.
    const bool link = (h >> 4) & 1, back = (h >> 3) & 1;
    return link ? (back ? ArmForm::BranchLinkBack : ArmForm::BranchLink) : (back ? ArmForm::BranchBack : ArmForm::Branch);
}
ArmForm Swi(u32, u32) { return ArmForm::Swi; }

// These predicates narrow a step whose h range also spans values that belong to other
// instructions.
bool Even(u32 h) { return (h & 1) == 0; }
bool Odd(u32 h) { return (h & 1) != 0; }
bool MultiplyH(u32 h) { return h <= 0x03; }
bool MultiplyLongH(u32 h) { return h >= 0x08 && h <= 0x0F; }
bool SwapH(u32 h) { return h == 0x10 || h == 0x14; }
bool MsrRegH(u32 h) { return h == 0x12 || h == 0x16; }
bool BxH(u32 h) { return h == 0x12; }
bool MsrImmH(u32 h) { return h == 0x32 || h == 0x36; }

constexpr u16 L(u32 l) { return static_cast<u16>(1u << l); }
// Even l means instruction bit 4 is clear. The register-shift mask needs bit 4 set and bit 7
// clear, which leaves 9, 0xB, 0xD and 0xF to multiplies, swaps and halfword transfers.
constexpr u16 kEvenL = 0x5555;
constexpr u16 kShRegL = L(1) | L(3) | L(5) | L(7);
constexpr u16 kAllL = 0xFFFF;

}  // namespace

// Order matters, because later rows overlap the data-processing ones and have to win: h = 0x10
// with l = 0 matches Tst without S in the first row, but is MRS.
const ArmFillStep kArmFillSteps[] = {
    {"data processing, shift by immediate", 0x00, 0x1F, kEvenL, nullptr, DpShImm},
    {"data processing, shift by register", 0x00, 0x1F, kShRegL, nullptr, DpShReg},
    {"data processing, rotated immediate", 0x20, 0x3F, kAllL, nullptr, DpImm},
    {"MUL, MLA", 0x00, 0x03, L(9), MultiplyH, Multiply},
    {"UMULL, UMLAL, SMULL, SMLAL", 0x08, 0x0F, L(9), MultiplyLongH, MultiplyLong},
    {"SWP, SWPB", 0x10, 0x14, L(9), SwapH, Swap},
    {"MRS", 0x10, 0x14, L(0), SwapH, Mrs},
    {"MSR, register", 0x12, 0x16, L(0), MsrRegH, MsrReg},
    {"BX", 0x12, 0x12, L(1), BxH, Bx},
    {"MSR, rotated immediate", 0x32, 0x36, kAllL, MsrImmH, MsrImm},
    {"STRH", 0x00, 0x1F, L(0xB), Even, HalfStore},
    {"LDRH, LDRSB, LDRSH", 0x00, 0x1F, L(0xB) | L(0xD) | L(0xF), Odd, HalfLoad},
    {"LDR, STR, immediate offset", 0x40, 0x5F, kAllL, nullptr, Single},
    {"LDR, STR, register offset", 0x60, 0x7F, kEvenL, nullptr, Single},
    {"LDM, STM", 0x80, 0x9F, kAllL, nullptr, Block},
    {"B, BL", 0xA0, 0xBF, kAllL, nullptr, Branch},
    {"SWI", 0xF0, 0xFF, kAllL, nullptr, Swi},
};
const u32 kArmFillStepCount = sizeof(kArmFillSteps) / sizeof(kArmFillSteps[0]);

InsnHandler ArmHandlerOf(ArmForm form) { return kArmHandlers[static_cast<u32>(form)]; }
const char* ArmFormName(ArmForm form) { return kArmNames[static_cast<u32>(form)]; }

void BuildArmDecodeTable() {
    ForEachArmFill([](u32 index, ArmForm form) {
        ArmDecodeForm[index] = form;
        ArmDecodeTable[index] = ArmHandlerOf(form);
    });
    // Has to follow the fill, since it reads ArmDecodeForm.
    arm_ops::BuildInlineKinds();
}

u8 arm_ops::InlineKind[16 * 4096];

void arm_ops::BuildInlineKinds() {
    // Kinds are stored in a byte, so the largest must stay below 256. The next check keeps the 64
    // transfer forms, eight groups of eight variants, in one unbroken run, which the subtraction
    // further down relies on.
    static_assert(kDpKinds == 160 && kConditional < 256);
    static_assert(static_cast<u32>(ArmForm::LdrshImmPostDown) - static_cast<u32>(ArmForm::StrRegPreUp) == 63);
    for (u32 index = 0; index < 4096; ++index) {
        const ArmForm form = ArmDecodeForm[index];
        const u32 h = index >> 4;
        // Forms that no test below matches keep this value, among them register-shifted data
        // processing, multiplies and block transfers.
        u32 kind = kNotInline;
        // Data processing: the immediate (bit 25) and the immediately
        // shifted (bit 4 clear) forms.
        const auto dataProcessing = [&](ArmForm imm, ArmForm shImm) {
            // Each pair of operation and S owns five kinds: the immediate form, then LSL, LSR, ASR
            // and ROR. ADDS with LSR has h = 0x09 and l = 2, so first is 1 + 9 * 5 = 46 and the
            // kind 48.
            const u32 first = 1 + (((h >> 1) & 0xF) * 2 + (h & 1)) * 5;
            if (form == imm) kind = first;
            if (form == shImm) kind = first + 1 + ((index >> 1) & 3);
        };
#define MIRELO_KIND_WRITE(name)                               \
    dataProcessing(ArmForm::name##Imm, ArmForm::name##ShImm); \
    dataProcessing(ArmForm::name##SImm, ArmForm::name##SShImm);
#define MIRELO_KIND_TEST(name) dataProcessing(ArmForm::name##Imm, ArmForm::name##ShImm);
        MIRELO_ARM_DP_WRITE_OPS(MIRELO_KIND_WRITE)
        MIRELO_ARM_DP_TEST_OPS(MIRELO_KIND_TEST)
#undef MIRELO_KIND_WRITE
#undef MIRELO_KIND_TEST
        if (form == ArmForm::Branch) kind = kBranch;
        if (form == ArmForm::BranchBack) kind = kBranch + 1;
        if (form == ArmForm::BranchLink) kind = kBranch + 2;
        if (form == ArmForm::BranchLinkBack) kind = kBranch + 3;
        if (form == ArmForm::BranchExchange) kind = kBranchExchange;
        if (form >= ArmForm::StrRegPreUp && form <= ArmForm::LdrshImmPostDown)
            kind = kTransfer + static_cast<u32>(form) - static_cast<u32>(ArmForm::StrRegPreUp);
        // Only condition 0xE, always, gets the real kind. The other fifteen get kConditional
        // whatever the form is, so the kind alone does not tell what such an instruction does.
        for (u32 cond = 0; cond < 16; ++cond)
            InlineKind[(cond << 12) | index] = static_cast<u8>(cond == 0xE ? kind : kConditional);
    }
}
