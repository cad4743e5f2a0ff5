#include "processor/RealTimeOutbox.h"

#include <ctime>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace helmdeck
{
RealTimeOutbox::RealTimeOutbox(Delivery deliveryToUse, int sendCapacity, int logBytes)
    : delivery(std::move(deliveryToUse)), sends(sendCapacity), logs(logBytes)
{
    // The buffer and the semaphore are set up before the thread starts, because run() uses both.
    deliveredText.reserve(4096);
    sem_init(&wakeUp, 0, 0);
    thread = std::thread([this] { run(); });
}

RealTimeOutbox::~RealTimeOutbox()
{
    // The flag is set before the post, so the woken thread finds it; the semaphore is destroyed
    // only after the join, since run() waits on it.
    stopping.store(true);
    sem_post(&wakeUp);
    thread.join();
    sem_destroy(&wakeUp);
}

bool RealTimeOutbox::sendToPort(const juce::String& portId, const ShortMidiMessage& message) noexcept
{
    // The identifier is shared, not copied: a reference count goes up, nothing is allocated.
    ++itemsWritten;
    sendsWritten.fetch_add(1);
    if (!sends.push({portId, message}))
    {
        sendsWritten.fetch_sub(1);
        droppedSends.fetch_add(1);
        return false;
    }
    return true;
}

void RealTimeOutbox::sendBehindTheBlocks(const juce::String& portId, const ShortMidiMessage& message)
{
    // Not counted in itemsWritten: that count is the audio thread's own.
    sendsWritten.fetch_add(1);
    while (!sends.push({portId, message}))
    {
        wake();
        std::this_thread::yield();
    }
    wake();
}

bool RealTimeOutbox::logLine(const char* text, size_t size) noexcept
{
    // Counted even if the push fails, so that wakeForWhatWasWritten still wakes the thread that
    // reports the drop.
    ++itemsWritten;
    logsWritten.fetch_add(1);
    if (!logs.push(LogRecordRing::Kind::processorLine, 0, text, size))
    {
        logsWritten.fetch_sub(1);
        droppedLines.fetch_add(1);
        return false;
    }
    return true;
}

void RealTimeOutbox::logGenerationBatch(std::uint64_t ticket, const char* text, size_t size) noexcept
{
    ++itemsWritten;
    logsWritten.fetch_add(1);
    if (logs.push(LogRecordRing::Kind::generationBatch, ticket, text, size))
        return;
    droppedLines.fetch_add(1);
    // The text did not fit, so a record with the ticket alone takes its place and keeps the one
    // count added above; only if that fails too is the count taken back.
    if (!logs.push(LogRecordRing::Kind::generationTicket, ticket, nullptr, 0))
        logsWritten.fetch_sub(1);
}

void RealTimeOutbox::wake() noexcept
{
    if (!wakePending.exchange(true))
        sem_post(&wakeUp);
}

bool RealTimeOutbox::waitUntilDelivered(std::chrono::milliseconds limit)
{
    // Fixed targets, so items written during the wait do not prolong it.
    const auto sendsTarget = sendsWritten.load();
    const auto logsTarget = logsWritten.load();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (sendsDelivered.load() < sendsTarget || logsDelivered.load() < logsTarget)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wake();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void RealTimeOutbox::run()
{
    pthread_setname_np(pthread_self(), "helmdeck-outbox");
    // A busy machine keeps an ordinary thread from running for milliseconds after its wake-up;
    // the lowest real-time priority runs it at once and stays below any host's audio thread.
    // Where the system refuses it (no real-time rights), the thread stays as it is.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    runsInRealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    for (;;)
    {
        // A timed wait, so that a lost wake-up costs at most this long.
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 50 * 1000 * 1000;
        // Carries into the seconds: 970,000,000 ns plus 50 ms is 1,020,000,000, which becomes
        // 20,000,000 and one second more.
        if (until.tv_nsec >= 1000 * 1000 * 1000)
        {
            until.tv_nsec -= 1000 * 1000 * 1000;
            ++until.tv_sec;
        }
        sem_clockwait(&wakeUp, CLOCK_MONOTONIC, &until);
        // Cleared before delivering, so an item written during the pass can post again. If this
        // came afterwards, that item's wake could be swallowed and it would wait for the timeout.
        wakePending.store(false);

        deliverAll();
        reportDrops();
        if (stopping.load())
        {
            // Catches what was queued between the last pass and the reading of the flag.
            deliverAll();
            return;
        }
    }
}

void RealTimeOutbox::deliverAll()
{
    PortSend send;
    LogRecordRing::Header header;
    auto& text = deliveredText;
    // Each pass empties the sends before the log records, and passes repeat until one finds both
    // queues empty.
    for (bool any = true; any;)
    {
        any = false;
        while (sends.pop(send))
        {
            any = true;
            if (delivery.sendToPort)
                delivery.sendToPort(send.portId, send.message.toMidiMessage());
            send.portId = juce::String();
            // Counted after the handler returns, and also when there is none, so
            // waitUntilDelivered sees finished deliveries and does not wait on a missing handler.
            sendsDelivered.fetch_add(1);
        }
        while (logs.pop(header, text))
        {
            any = true;
            if (header.kind == LogRecordRing::Kind::processorLine)
            {
                text.push_back('\0');
                if (delivery.processorLine)
                    delivery.processorLine(text.data());
            }
            else if (delivery.generationBatch)
            {
                delivery.generationBatch(header.ticket, text.data(), text.size());
            }
            logsDelivered.fetch_add(1);
        }
    }
    // Memory is freed after the sends, which a synth is waiting for.
    juce::String gone;
    while (retired.pop(gone))
        gone = juce::String();
}

void RealTimeOutbox::reportDrops()
{
    // Read and zeroed in one step, so a drop counted meanwhile goes into the next report.
    const int lostSends = droppedSends.exchange(0);
    const int lostLines = droppedLines.exchange(0);
    if ((lostSends > 0 || lostLines > 0) && delivery.processorLine)
    {
        const auto line = "[F] audio thread outbox full: dropped " + juce::String(lostSends) +
                          " MIDI send(s) and " + juce::String(lostLines) + " log line(s)";
        delivery.processorLine(line.toRawUTF8());
    }
}
} // namespace helmdeck
