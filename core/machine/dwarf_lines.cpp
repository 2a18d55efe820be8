/*
 * Runs libdwarf in a forked child and brings the line tables back through a pipe, so that a crash
 * or a hang in the library costs only the tables. ReadLineTables forks; in the child RunChild
 * calls ReadHere to walk the units, Encode turns the outcome into one byte string, and WriteAll
 * sends it. The parent gathers those bytes in ReadAnswer under a time limit, reaps the child, and
 * lets Decode rebuild the records. Encode and Decode share one format and must change together.
 * The parent has to read before it waits, because a child with a large answer blocks on a full
 * pipe until someone drains it.
 */
#include "core/machine/dwarf_lines.h"

#include <fcntl.h>
#include <libdwarf/dwarf.h>
#include <libdwarf/libdwarf.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

// Present when a sanitizer runtime is linked in; a fuzzer hangs its crash
// handler on it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// More than 100 units of a 32 MB cartridge can hold.
constexpr size_t kMaxAnswerBytes = 64u << 20;

// Takes the message out of a libdwarf error and frees the error.
std::string TakeError(Dwarf_Debug dbg, Dwarf_Error err) {
    // The message text belongs to the error, so it is copied into a string before the error is
    // freed.
    if (!err) return "unknown libdwarf error";
    const char* text = dwarf_errmsg(err);
    std::string message = text ? text : "unknown libdwarf error";
    dwarf_dealloc(dbg, err, DW_DLA_ERROR);
    return message;
}

// For errors nobody reports. After dwarf_finish the callers pass a null dbg, because the handle
// they had is gone by then.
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
    // A failed fetch of the rows leaves rc other than DW_DLV_OK, so the loop does not start. Both
    // vectors grow by one per row, and Encode relies on their equal length.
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
    // Frees the rows along with the context they came from. It is reached after a failed row too,
    // since the loop breaks instead of returning.
    dwarf_srclines_dealloc_b(context);
    return rc;
}

DwarfLinesResult ReadHere(Elf* elf, size_t maxUnits, std::vector<LineTableRecord>* out, std::string* error) {
    Dwarf_Debug dbg = nullptr;
    Dwarf_Error err = nullptr;
    int rc = dwarf_elf_init(elf, DW_DLC_READ, nullptr, nullptr, &dbg, &err);
    if (rc == DW_DLV_NO_ENTRY) return DwarfLinesResult::NoDebugInfo;
    if (rc != DW_DLV_OK) {
        *error = "damaged debug information: " + TakeError(dbg, err);
        // A failed open can still leave a handle behind, which has to be finished like a good one.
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
        // Each call moves dbg on to the next unit's header, so the position lives in the library
        // and not in this loop. DW_DLV_NO_ENTRY here is the normal end of the units.
        rc = dwarf_next_cu_header_d(dbg, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &next, &unitType, &err);
        if (rc != DW_DLV_OK) {
            if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
            break;
        }
        Dwarf_Die cu = nullptr;
        // A null DIE asks for the first DIE of the unit whose header was just read, so this call
        // must follow the one above.
        rc = dwarf_siblingof_b(dbg, nullptr, true, &cu, &err);
        if (rc != DW_DLV_OK) {
            if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
            break;
        }
        LineTableRecord record;
        char* name = nullptr;
        // A unit without a name is kept with an empty file name; only an error counts as damage.
        rc = dwarf_diename(cu, &name, &err);
        if (rc == DW_DLV_OK && name) record.file = name;
        if (rc == DW_DLV_ERROR) damage = TakeError(dbg, err);
        // After a damaged name rc is still DW_DLV_ERROR, so the break below is taken without
        // reading the lines.
        if (damage.empty()) rc = ReadUnitLines(dbg, cu, &record, &damage);
        dwarf_dealloc_die(cu);
        if (rc != DW_DLV_OK) break;
        out->push_back(std::move(record));
    }

    Dwarf_Error finishErr = nullptr;
    DropError(nullptr, dwarf_finish(dbg, &finishErr), &finishErr);
    // Units read before the damage are still in *out at this point and travel with the answer, so
    // callers must go by the result and not by whether *out is empty.
    if (!damage.empty()) {
        *error = "damaged debug information: " + damage;
        return DwarfLinesResult::Failed;
    }
    return DwarfLinesResult::Read;
}

// The child's answer: the result, the error text and the records, as u32
// counts and values in host order, closed by an end mark so that a child
// that dies while writing is not mistaken for one that finished.
constexpr u32 kEndMark = 0x454E4421;

void Put32(std::string* s, u32 v) { s->append(reinterpret_cast<const char*>(&v), sizeof v); }
void PutText(std::string* s, const std::string& text) {
    Put32(s, static_cast<u32>(text.size()));
    s->append(text);
}

// One record for "a.c" with two rows and no error text takes 43 bytes: 4 for the result, 4 for the
// empty text's length, 4 for the record count, 4 + 3 for the name, 4 for the row count, 2 * 8 for
// the rows and 4 for the end mark.
std::string Encode(DwarfLinesResult result, const std::vector<LineTableRecord>& records, const std::string& error) {
    std::string s;
    Put32(&s, static_cast<u32>(result));
    PutText(&s, error);
    Put32(&s, static_cast<u32>(records.size()));
    for (const LineTableRecord& r : records) {
        PutText(&s, r.file);
        Put32(&s, static_cast<u32>(r.lines.size()));
        for (size_t i = 0; i < r.lines.size(); ++i) {
            Put32(&s, r.lines[i]);
            Put32(&s, r.addresses[i]);
        }
    }
    Put32(&s, kEndMark);
    return s;
}

// A cursor over the answer. at_ does not pass the size, because both getters check before they
// advance; the subtractions therefore cannot wrap. It holds a reference, so the string must
// outlive it.
class Decoder {
public:
    explicit Decoder(const std::string& s) : s_(s) {}
    bool Get32(u32* v) {
        if (s_.size() - at_ < sizeof *v) return false;
        std::memcpy(v, s_.data() + at_, sizeof *v);
        at_ += sizeof *v;
        return true;
    }
    bool GetText(std::string* text) {
        u32 n = 0;
        if (!Get32(&n) || s_.size() - at_ < n) return false;
        text->assign(s_, at_, n);
        at_ += n;
        return true;
    }
    size_t Left() const { return s_.size() - at_; }

private:
    const std::string& s_;
    size_t at_ = 0;
};

// *result and *out are set only after the end mark has been checked, so a broken answer leaves
// them as they were. *error may already be overwritten by then; ReadLineTables replaces it on
// failure.
bool Decode(const std::string& s, size_t maxUnits, DwarfLinesResult* result, std::vector<LineTableRecord>* out,
            std::string* error) {
    Decoder d(s);
    u32 code = 0, count = 0;
    // The count is held to maxUnits before it sizes the vector, so a garbled answer cannot ask for
    // a huge allocation.
    if (!d.Get32(&code) || code > static_cast<u32>(DwarfLinesResult::Failed) || !d.GetText(error) ||
        !d.Get32(&count) || count > maxUnits)
        return false;
    std::vector<LineTableRecord> records(count);
    for (LineTableRecord& r : records) {
        u32 rows = 0;
        // A row takes 8 bytes, so 20 bytes left allow at most 2 rows. This bounds the resizes and
        // also means the Get32 calls in the loop cannot fail, which is why their results are
        // ignored.
        if (!d.GetText(&r.file) || !d.Get32(&rows) || rows > d.Left() / 8) return false;
        r.lines.resize(rows);
        r.addresses.resize(rows);
        for (u32 i = 0; i < rows; ++i) {
            d.Get32(&r.lines[i]);
            d.Get32(&r.addresses[i]);
        }
    }
    u32 end = 0;
    if (!d.Get32(&end) || end != kEndMark || d.Left() != 0) return false;
    *result = static_cast<DwarfLinesResult>(code);
    *out = std::move(records);
    return true;
}

// A pipe may take only part of a write, hence the loop. On an error it just stops: the end mark is
// then missing and the parent rejects the answer.
void WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

// Leaves with _exit, so exit handlers and stdio buffers copied from the parent do not run or get
// flushed a second time. The exit code is 0 even for damaged debug information; that outcome
// travels in the answer.
[[noreturn]] void RunChild(int out, Elf* elf, size_t maxUnits) {
    // Whatever the library does, the child dies alone and quietly: no crash
    // handler or death callback inherited from the parent runs, nothing is
    // printed.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) std::signal(sig, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    std::vector<LineTableRecord> records;
    std::string error;
    const DwarfLinesResult result = ReadHere(elf, maxUnits, &records, &error);
    WriteAll(out, Encode(result, records, error));
    ::_exit(0);
}

// Reads the child's answer until it ends, the time runs out (*timedOut) or
// it grows too large.
std::string ReadAnswer(int fd, bool* timedOut) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole answer, so a child that trickles out bytes cannot extend its
    // time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLineTableTimeLimitMs);
    std::string answer;
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // This also keeps a negative timeout away from poll, which would wait without limit.
        if (left <= 0) {
            *timedOut = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) {
            *timedOut = true;
            break;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every write end is closed, normally because the child has exited.
        if (n <= 0) break;
        answer.append(chunk, static_cast<size_t>(n));
        if (answer.size() > kMaxAnswerBytes) break;
    }
    return answer;
}

}  // namespace

DwarfLinesResult ReadLineTables(Elf* elf, size_t maxUnits, std::vector<LineTableRecord>* out,
                                std::string* error) {
    int fds[2];
    // Close-on-exec keeps the ends out of programs started elsewhere in the process; an inherited
    // write end would hold back the end of file ReadAnswer waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("the debug information reader cannot start (") + std::strerror(errno) + ")";
        return DwarfLinesResult::NotRead;
    }
    // The child works on its own copy of elf and the heap, so whatever the library corrupts there
    // does not reach the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], elf, maxUnits);
    }
    ::close(fds[1]);
    if (pid < 0) {
        *error = std::string("the debug information reader cannot start (") + std::strerror(errno) + ")";
        ::close(fds[0]);
        return DwarfLinesResult::NotRead;
    }
    bool timedOut = false;
    const std::string answer = ReadAnswer(fds[0], &timedOut);
    ::close(fds[0]);
    // The kill must come before the wait, or a child stuck in a loop would block waitpid forever.
    // The read end is already closed, so a child still writing is not left blocked on a full pipe
    // either.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    DwarfLinesResult result = DwarfLinesResult::NotRead;
    // The timeout is tested first because a child killed above also counts as ended by a signal
    // and would be reported as a crash. If waitpid itself fails, status stays 0 and the end mark
    // alone decides.
    if (timedOut) {
        *error = "the debug information reader took longer than " + std::to_string(kLineTableTimeLimitMs / 1000) +
                 " seconds";
    } else if (waited == pid && WIFSIGNALED(status)) {
        *error = "the debug information reader crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    } else if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        *error = "the debug information reader crashed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (!Decode(answer, maxUnits, &result, out, error)) {
        *error = "the debug information reader gave no complete answer";
        result = DwarfLinesResult::NotRead;
    }
    return result;
}
