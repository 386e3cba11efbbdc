// SPDX-License-Identifier: MIT
#include "BackgroundConversion.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace {

// `call`, made to run on `context`'s thread with copies of its arguments;
// the caller goes on at once. Calls posted from one thread run in the order
// they were posted.
template <typename... Args>
std::function<void(Args...)> postingTo(QObject *context, std::function<void(Args...)> call)
{
    if (!call)
        return {};
    return [context, call](Args... args) {
        QMetaObject::invokeMethod(
            context, [call, ... values = std::decay_t<Args>(args)] { call(values...); }, Qt::QueuedConnection);
    };
}

// The user's answer to the chooser, handed from the thread that asked the
// user to the one that waits for it.
struct ChooserAnswer {
    std::mutex mutex;
    std::condition_variable_any given;
    CompressionSettings settings;
    std::optional<bool> accepted;
};

} // namespace

BackgroundConversion::BackgroundConversion(ConversionRunner runner, QObject *parent)
    : QObject(parent), runner_(std::move(runner))
{
}

// The worker's own destructor asks the run to stop and waits for it; only
// then does QObject's drop the calls the run posted here.
BackgroundConversion::~BackgroundConversion() = default;

void BackgroundConversion::start(ConversionRequest request, const ConversionObserver &observer, Finished finished)
{
    if (running_)
        return;
    running_ = true;
    worker_ = std::jthread([this, request = std::move(request), observer = observerOnThisThread(observer),
                            finished = std::move(finished)](std::stop_token stop) mutable {
        request.stop = stop;
        if (request.policy.chooser)
            request.policy.chooser = chooserOnThisThread(std::move(request.policy.chooser), stop);
        ConversionResult result;
        std::exception_ptr error;
        try {
            result = runner_(request, observer);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, result, error, finished] { end(result, error, finished); }, Qt::QueuedConnection);
    });
}

void BackgroundConversion::requestStop()
{
    worker_.request_stop();
}

bool BackgroundConversion::stopRequested() const
{
    return worker_.get_stop_token().stop_requested();
}

ConversionObserver BackgroundConversion::observerOnThisThread(const ConversionObserver &observer)
{
    ConversionObserver posted;
    posted.progress = postingTo(this, observer.progress);
    posted.skipped = postingTo(this, observer.skipped);
    posted.converted = postingTo(this, observer.converted);
    posted.noted = postingTo(this, observer.noted);
    posted.notice = postingTo(this, observer.notice);
    return posted;
}

OptionsChooser BackgroundConversion::chooserOnThisThread(OptionsChooser chooser, std::stop_token stop)
{
    return [this, chooser = std::move(chooser), stop](CompressionSettings &settings) {
        auto answer = std::make_shared<ChooserAnswer>();
        answer->settings = settings;
        QMetaObject::invokeMethod(
            this,
            [answer, chooser, stop] {
                // A stop that came first (Esc pressed before the question
                // arrived) leaves nobody waiting for the answer.
                if (stop.stop_requested())
                    return;
                CompressionSettings chosen = answer->settings;
                const bool accepted = chooser(chosen);
                std::lock_guard lock(answer->mutex);
                answer->settings = chosen;
                answer->accepted = accepted;
                answer->given.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(answer->mutex);
        if (!answer->given.wait(lock, stop, [&answer] { return answer->accepted.has_value(); }))
            return false; // stopped while waiting: the run is cancelled anyway
        settings = answer->settings;
        return *answer->accepted;
    };
}

void BackgroundConversion::end(const ConversionResult &result, std::exception_ptr error, const Finished &finished)
{
    worker_.join();
    running_ = false;
    if (error)
        std::rethrow_exception(error);
    finished(result);
}
