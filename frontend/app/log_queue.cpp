/*
 * Buffers log entries under a mutex and hands them over in batches through a callback on the UI
 * thread.
 */
#include "frontend/app/log_queue.h"

#include <wx/app.h>

#include "frontend/debugger/tool_windows.h"

void LogQueue::Push(const std::string& line) {
    std::lock_guard lock(mutex_);
    entries_.push_back({false, line});
    ScheduleDelivery();
}

void LogQueue::PushClear() {
    std::lock_guard lock(mutex_);
    // Nothing queued before a clear would survive it.
    entries_.clear();
    entries_.push_back({true, {}});
    ScheduleDelivery();
}

void LogQueue::ScheduleDelivery() {
    // Without an application object the entries stay queued until a later push can schedule them.
    if (deliveryPending_ || wxTheApp == nullptr) return;
    deliveryPending_ = true;
    // The weak pointer lets a pending callback outlive the queue harmlessly; the queue must be
    // owned by a shared_ptr.
    std::weak_ptr<LogQueue> self = weak_from_this();
    wxTheApp->CallAfter([self] {
        if (auto queue = self.lock()) queue->Deliver();
    });
}

void LogQueue::Deliver() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        // Console calls run after the lock is released, so pushing threads do not wait for them.
        entries.swap(entries_);
        deliveryPending_ = false;
    }
    for (const Entry& e : entries) {
        LogConsole* console = GetLogConsole();
        if (console == nullptr) continue;
        if (e.clear)
            console->ClearLogList();
        else
            console->AppendLogLine(e.line);
    }
}
