#include "search/candidate_export.h"

#include "report/match_report.h"
#include "search/candidate_values.h"


namespace marvek {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Writes each candidate's line: its running number, offset and values.
class ReportLines : public CandidateValues::Visitor {
public:
    explicit ReportLines(MatchReport& report) : Report(report) {}
    void OnValues(std::size_t index, std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        Report.WriteLine(static_cast<std::int64_t>(index) + 1, offset, values);
    }
    void OnTypedValues(std::size_t index, std::int64_t offset, std::size_t lane,
                       std::span<const std::uint64_t> values) override
    {
        Report.WriteTypedLine(static_cast<std::int64_t>(index) + 1, offset, lane, values);
    }
    bool Stopped() const override { return Report.Failed(); }

private:
    MatchReport& Report;
};

} // namespace

std::optional<Message> CandidateExport::Write(const StateSearch::Snapshot& from, const std::string& path,
                                              ProgressSink& progress, const std::atomic<bool>* cancel, bool& cancelled)
{
    cancelled = false;
    if (!from.Candidates || from.Candidates->IsEmpty()) {
        return Message::Error("There are no candidates to export; narrow the search with a step first");
    }
    if (from.States.empty()) {
        return Message::Error("There are no states to read the candidates' values from");
    }
    // A state's own file, also one read packed or through a link, is never
    // the report: the state would be lost.
    for (std::size_t k = 0; k < from.States.size(); ++k) {
        if (from.States[k]->IsFileAt(path)) {
            return Message::Error(Quoted(path) + " is the file of state " + std::to_string(k + 1) +
                                  "; choose another name for the report");
        }
    }
    // Written beside the path and put in its place only when complete: a
    // failed or cancelled export leaves an earlier file as it was.
    MatchReport report;
    // Over several types, the report of a scan over them: its Type column
    // read back by an earlier report's reader as the pairs.
    if (!report.Create(path, {}, from.States.size(), from.Settings.Type, from.Settings.Lanes)) {
        return Message::Error(report.Error());
    }
    std::vector<std::size_t> all(from.States.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    ReportLines lines(report);
    progress.BeginProgress();
    const CandidateValues::Outcome outcome = CandidateValues::Read(from, all, progress, cancel, lines);
    if (outcome.Failure) {
        report.Discard();
        return Message::Error(outcome.Failure->Text + "; the report " + Quoted(path) + " was not written");
    }
    if (outcome.Cancelled) {
        report.Discard();
        cancelled = true;
        return Message::Warning("The export was cancelled; " + Quoted(path) + " was not written");
    }
    if (!report.Close()) {
        return Message::Error(report.Error());
    }
    return outcome.Warning;
}

} // namespace marvek
