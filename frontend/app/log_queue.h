// Log lines on their way to the console. The core logs on the UI thread and
// on the sound thread; neither may wait for the UI. Lines (and the console's
// clearing, in order with them) go into this queue, and one pending
// CallAfter at a time moves them to the console on the UI thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogQueue : public std::enable_shared_from_this<LogQueue> {
public:
    // Any thread.
    void Push(const std::string& line);
    void PushClear();

    // UI thread: hands everything queued so far to the console (lines are
    // dropped while it is closed).
    void Deliver();

private:
    struct Entry {
        bool clear;
        std::string line;
    };
    void ScheduleDelivery();  // with mutex_ held

    std::mutex mutex_;
    std::vector<Entry> entries_;
    bool deliveryPending_ = false;
};
