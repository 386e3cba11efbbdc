// SPDX-License-Identifier: MIT
// A run without a writer: the frames prepared exactly as RunConversion
// prepares them, and told instead of stored.
#include "Conversion.h"

#include "codec/CodecPlan.h"
#include "conversion/FramePreparer.h"
#include "conversion/StreamNotices.h"

#include <optional>

namespace {

// `codec`: the stream's codec plan, none for a plain stream.
std::string whatHappensTo(const LoadedFrame &frame, const std::optional<CodecPlan> &codec)
{
    // When the stream's codec plan says this frame's picture can be stored without encoding, that
    // wins over every other description. codec_ is still empty for a plain stream, so such frames
    // never take this path.
    if (codec && StoresAsIs(*codec, frame.picture.view(), frame.where))
        return "stored as it is: its JPEG data, not encoded again";
    // The note about fitting the frame and the note about converting it are joined with "; " when
    // both are set. When neither is set, a default says whether the frame is encoded or stored
    // unchanged.
    std::string what = frame.fitted;
    if (!frame.converted.empty())
        what += (what.empty() ? "" : "; ") + frame.converted;
    if (what.empty())
        what = codec ? "encoded as it is" : "stored as it is";
    return what;
}

class Planner {
public:
    explicit Planner(const ConversionRequest &request) : request_(request), preparer_(request) {}

    ConversionPlan run()
    {
        // Frames are prepared one at a time on this thread, in list order. The first failure, from
        // a frame or from planning the codec, sets plan_.error and stops the loop, so later frames
        // get no entry.
        for (std::size_t i = 0; i < request_.frames.size() && plan_.error.empty(); ++i)
            add(preparer_.prepare(i));
        return std::move(plan_);
    }

private:
    void add(PreparedFrame prepared)
    {
        PlannedFrame entry;
        entry.path = request_.frames[prepared.index];
        entry.frames = FramesOf(request_, prepared.index);
        // A failed frame gets no entry of its own; its text becomes the plan's error instead.
        if (const Failure *failure = std::get_if<Failure>(&prepared.outcome)) {
            plan_.error = failure->text;
            return;
        }
        // A skipped frame is still listed, with its reason as its `what`.
        if (const SkippedFrame *skipped = std::get_if<SkippedFrame>(&prepared.outcome)) {
            entry.skipped = true;
            entry.what = skipped->reason;
            plan_.frames.push_back(std::move(entry));
            return;
        }
        const LoadedFrame &frame = std::get<LoadedFrame>(prepared.outcome);
        // Only the frame that sets up the stream describes it. This runs before whatHappensTo, so
        // codec_ is already set when that frame itself is described.
        if (frame.setsUpStream)
            describeStream(frame);
        entry.picture = frame.loaded;
        entry.what = whatHappensTo(frame, codec_);
        plan_.frames.push_back(std::move(entry));
    }

    void describeStream(const LoadedFrame &first)
    {
        const std::string size = std::to_string(first.stream.width) + " x " + std::to_string(first.stream.height);
        if (!first.setsUpCodec) {
            // A plain stream is described by its first picture's own size and depth, not by
            // `size`.
            plan_.stream = DescribePicture(first.picture.view()) + ", uncompressed";
            return;
        }
        const CodecInfo &codec = *request_.compression->codec;
        plan_.stream = size + ", " + codec.name;
        // A codec plan the preparer already made is reused. Otherwise one is made here from the
        // request's settings, the stream's size and whether the picture carries alpha.
        Result<CodecPlan> plan = first.plan ? *first.plan
                                            : PlanCodec(*request_.compression, first.stream,
                                                        CarriesAlpha(first.picture.view()));
        // plan_.stream is already filled in, but the error ends the run after this frame.
        if (!plan) {
            plan_.error = plan.failure().text;
            return;
        }
        codec_ = *plan;
        plan_.notices = CodecNotices(*plan, request_);
    }

    const ConversionRequest &request_;
    FramePreparer preparer_;
    ConversionPlan plan_;
    // Stays empty for a plain stream, and while no frame has set up the stream.
    std::optional<CodecPlan> codec_; // once the first frame has set up the codec
};

} // namespace

ConversionPlan PlanConversion(const ConversionRequest &request) { return Planner(request).run(); }
