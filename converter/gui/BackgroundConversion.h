// SPDX-License-Identifier: MIT
// Runs one conversion at a time on a worker thread, so that the window keeps
// answering while frames are written. Everything the run reports reaches the
// thread that made this object, in the order the run made it: the observer's
// calls, the chooser's question (the run waits for the answer) and, last, the
// result.
#pragma once

#include "Conversion.h"

#include <QObject>

#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

// What runs a conversion: RunConversion, or a stand-in in tests.
using ConversionRunner = std::function<ConversionResult(const ConversionRequest &, const ConversionObserver &)>;

class BackgroundConversion : public QObject
{
    Q_OBJECT

public:
    using Finished = std::function<void(const ConversionResult &result)>;

    explicit BackgroundConversion(ConversionRunner runner, QObject *parent = nullptr);
    // Asks a running conversion to stop and waits for it to end; what it
    // would still report is dropped.
    ~BackgroundConversion() override;

    // Starts `request` (unless one is running). Its stop token is replaced by
    // this object's own, and its chooser, if any, is asked on this object's
    // thread; `observer` and `finished` are called there too. An exception
    // that ends the run is thrown again there, after `finished` would have
    // been called.
    void start(ConversionRequest request, const ConversionObserver &observer, Finished finished);

    bool isRunning() const { return running_; }

    // Asks the run to end between frames, as Cancelled.
    void requestStop();
    // Whether the run that is going, or that ended last, was asked to stop.
    bool stopRequested() const;

private:
    ConversionObserver observerOnThisThread(const ConversionObserver &observer);
    OptionsChooser chooserOnThisThread(OptionsChooser chooser, std::stop_token stop);
    void end(const ConversionResult &result, std::exception_ptr error, const Finished &finished);

    ConversionRunner runner_;
    bool running_ = false;
    std::jthread worker_;
};
