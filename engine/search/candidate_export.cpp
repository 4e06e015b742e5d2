#include "search/candidate_export.h"

#include "report/match_report.h"
#include "search/candidate_values.h"

#include <algorithm>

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
    bool Stopped() const override { return Report.Failed(); }

private:
    MatchReport& Report;
};

} // namespace

std::optional<Message> CandidateExport::Write(const StateSearch::Snapshot& from, const std::string& path,
                                              ProgressSink& progress, const std::atomic<bool>* cancel, bool& cancelled)
{
    cancelled = false;
    if (!from.Candidates || from.Candidates->empty()) {
        return Message::Error("There are no candidates to export; narrow the search with a step first");
    }
    if (from.States.empty()) {
        return Message::Error("There are no states to read the candidates' values from");
    }
    MatchReport report;
    const auto isInput = [&from](int fd) {
        return std::any_of(from.States.begin(), from.States.end(), [fd](const auto& s) { return s->IsFile(fd); });
    };
    if (!report.Create(path, isInput, from.States.size(), from.Type)) {
        return Message::Error(report.Error());
    }
    std::vector<std::size_t> all(from.States.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    ReportLines lines(report);
    progress.BeginProgress();
    const CandidateValues::Outcome outcome = CandidateValues::Read(from, all, progress, cancel, lines);
    const bool closed = report.Close();
    if (outcome.Failure) {
        return Message::Error(outcome.Failure->Text + "; the report " + Quoted(path) + " is incomplete");
    }
    if (!closed) {
        return Message::Error(report.Error());
    }
    if (outcome.Cancelled) {
        cancelled = true;
        return Message::Warning("The export was cancelled; the report " + Quoted(path) + " is incomplete");
    }
    return outcome.Warning;
}

} // namespace marvek
