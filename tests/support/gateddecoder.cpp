/*
 * Wraps a decoder in a function that records its path, waits at a gate and then runs the inner
 * decoder, while a test opens or closes the gate and waits for progress. Both sides work on one
 * shared State under its mutex. A path enters started and waiting, then leaves waiting and ends up
 * in stopped or finished; the condition variable wakes the waits that look for it there.
 */
#include "tests/support/gateddecoder.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

GatedDecoder::GatedDecoder(Function inner) : state_(std::make_shared<State>()) { state_->inner = std::move(inner); }

GatedDecoder::Function GatedDecoder::Decoder() const {
    // The lambda holds its own reference to the state, so it stays usable after the GatedDecoder
    // is gone.
    return [state = state_](const std::string& path, int denominator, const std::atomic<bool>& stop) {
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->started.push_back(path);
            state->waiting.push_back(path);
            state->changed.notify_all();
            // The stop flag is set without this lock, so it is looked at now and then.
            while (!state->open && !stop.load())
                state->changed.wait_for(lock, std::chrono::milliseconds(2));
            // Two decodes of one path have two equal entries; each removes one, so the other still
            // counts as waiting.
            state->waiting.erase(std::find(state->waiting.begin(), state->waiting.end(), path));
            if (!state->open) {
                state->stopped.push_back(path);
                state->changed.notify_all();
                throw std::runtime_error("stopped at the gate");
            }
        }
        QImage picture;
        // The inner decoder runs without the lock; otherwise one long decode would block Open, the
        // waits and other decodes.
        try {
            picture = state->inner(path, denominator, stop);
        } catch (...) {
            // A decode that throws counts as finished too, so a test waiting for it is not left to
            // time out.
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->finished.push_back(path);
            state->changed.notify_all();
            throw;
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->finished.push_back(path);
        state->changed.notify_all();
        return picture;
    };
}

void GatedDecoder::Open() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
}

void GatedDecoder::Close() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = false;
}

// The list is checked before sleeping, so an earlier event returns at once. Entries in stopped and
// finished stay: for a path decoded twice, the first end already satisfies the wait.
bool GatedDecoder::WaitFor(const std::vector<std::string> State::*list, const std::string& path, int timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    const std::vector<std::string>& paths = (*state_).*list;
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return std::find(paths.begin(), paths.end(), path) != paths.end(); });
}

bool GatedDecoder::WaitUntilWaiting(const std::string& path, int timeoutMs) {
    return WaitFor(&State::waiting, path, timeoutMs);
}

bool GatedDecoder::WaitUntilStopped(const std::string& path, int timeoutMs) {
    return WaitFor(&State::stopped, path, timeoutMs);
}

bool GatedDecoder::WaitUntilFinished(const std::string& path, int timeoutMs) {
    return WaitFor(&State::finished, path, timeoutMs);
}

bool GatedDecoder::IsWaiting(const std::string& path) const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return std::find(state_->waiting.begin(), state_->waiting.end(), path) != state_->waiting.end();
}

std::vector<std::string> GatedDecoder::Started() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->started;
}
