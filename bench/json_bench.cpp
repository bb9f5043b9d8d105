// JSON parse and print of a pull response, a large mixed document, a text-heavy and a
// number-heavy document: the client's JSON library against RapidJSON (default flags, and
// full precision for parsing) and nlohmann::json on the same text. The benchmarks run in
// interleaved rounds, every library once per round, so that a busy machine or the heap's
// history weighs on all of them alike; the summary takes the median of the rounds.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/sample_json.h"
#include "bench/suites.h"
#include "json/json_document.h"

namespace tarvik_bench {

namespace {

void parse_jsondoc(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    jsondoc::JsonDocument document;
    if (!document.Parse(*text)) state.SkipWithError("jsondoc parse failed");
    benchmark::DoNotOptimize(document.GetArraySize());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

template <unsigned flags>
void parse_rapidjson(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse<flags>(text->c_str(), text->size());
    if (document.HasParseError()) state.SkipWithError("rapidjson parse failed");
    benchmark::DoNotOptimize(document.IsArray());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void parse_nlohmann(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) state.SkipWithError("nlohmann parse failed");
    benchmark::DoNotOptimize(document.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// Every printer hands back a std::string, as the client's does.
void print_jsondoc(benchmark::State& state, const std::string* text) {
  jsondoc::JsonDocument document;
  if (!document.Parse(*text)) {
    state.SkipWithError("jsondoc parse failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string printed = document.ToString();
    bytes = printed.size();
    benchmark::DoNotOptimize(printed.data());
  }
  if (bytes == 0) state.SkipWithError("jsondoc print failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void print_rapidjson(benchmark::State& state, const std::string* text) {
  rapidjson::Document document;
  document.Parse(text->c_str(), text->size());
  if (document.HasParseError()) {
    state.SkipWithError("rapidjson parse failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    const std::string printed(buffer.GetString(), buffer.GetSize());
    bytes = printed.size();
    benchmark::DoNotOptimize(printed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void print_nlohmann(benchmark::State& state, const std::string* text) {
  const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded()) {
    state.SkipWithError("nlohmann parse failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string printed = document.dump();
    bytes = printed.size();
    benchmark::DoNotOptimize(printed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

using Function = void (*)(benchmark::State&, const std::string*);

// Rounds of a tenth of a second per benchmark: enough for a steady median on a shared
// machine, short enough that the JSON part of the run stays near a minute.
constexpr int kRounds = 11;
constexpr double kRoundSeconds = 0.1;

struct Library {
  const char* name;
  Function function;
};

struct Operation {
  const char* name;
  std::vector<Library> libraries;  // the client's library first
};

// One line of the table per reference: the figure of the client's library against it.
struct Reference {
  const char* operation;
  const char* library;
  const char* label;
  double goal_max_ratio;
};

}  // namespace

void register_json_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  // Owned for the whole run: the benchmarks hold pointers to them.
  static const std::string pull50 = pull_response(50);
  static const std::string large = large_document(settings.smoke ? 64 * 1024 : 1024 * 1024);
  static const std::string text_heavy = text_heavy_document(settings.smoke ? 10 : 100);
  static const std::string number_heavy = number_heavy_document(settings.smoke ? 2000 : 56000);

  const struct {
    const char* name;
    const std::string* text;
  } documents[] = {{"pull50", &pull50},
                   {settings.smoke ? "64KB" : "1MB", &large},
                   {"twitter-like", &text_heavy},
                   {"canada-like", &number_heavy}};
  const std::vector<Operation> operations = {
      {"parse",
       {{"jsondoc", parse_jsondoc},
        {"rapidjson", parse_rapidjson<rapidjson::kParseDefaultFlags>},
        {"rapidjson_full_precision", parse_rapidjson<rapidjson::kParseFullPrecisionFlag>},
        {"nlohmann", parse_nlohmann}}},
      {"print", {{"jsondoc", print_jsondoc}, {"rapidjson", print_rapidjson}, {"nlohmann", print_nlohmann}}}};
  // The goals: parse well ahead of nlohmann and near RapidJSON, print ahead of nlohmann.
  const Reference references[] = {
      {"parse", "nlohmann", "nlohmann", 0.3},
      {"parse", "rapidjson", "RapidJSON", 1.5},
      {"parse", "rapidjson_full_precision", "RapidJSON full precision", 0},
      {"print", "nlohmann", "nlohmann", 0.8},
      {"print", "rapidjson", "RapidJSON", 0},
  };

  const int rounds = settings.smoke ? 1 : kRounds;
  for (int round = 0; round < rounds; ++round) {
    for (const Operation& operation : operations) {
      for (const auto& document : documents) {
        for (const Library& library : operation.libraries) {
          const std::string name = std::string("json/") + operation.name + "/" + document.name + "/" + library.name;
          benchmark::internal::Benchmark* b =
              configure(benchmark::RegisterBenchmark(name.c_str(), library.function, document.text), settings);
          if (!settings.smoke) b->MinTime(kRoundSeconds);
        }
      }
    }
  }
  for (const Operation& operation : operations) {
    for (const auto& document : documents) {
      const std::string base = std::string("json/") + operation.name + "/" + document.name + "/";
      for (const Reference& reference : references) {
        if (std::string(reference.operation) != operation.name) continue;
        table.push_back({std::string("json ") + operation.name + " " + document.name + " vs " + reference.label,
                         base + "jsondoc", 1, base + reference.library, 1, reference.goal_max_ratio});
      }
    }
  }
}

}  // namespace tarvik_bench
