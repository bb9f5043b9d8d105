// JSON parse and print of a pull response and of a large document: the client's JSON
// library against RapidJSON and nlohmann::json on the same text.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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

void parse_rapidjson(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text->c_str(), text->size());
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

// The JSON figures are short and sensitive to a busy machine: their median of five counts.
void add(const std::string& name, Function function, const std::string* text, const Settings& settings) {
  benchmark::internal::Benchmark* b = configure(benchmark::RegisterBenchmark(name.c_str(), function, text), settings);
  if (!settings.smoke) b->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

void register_json_benchmarks(const Settings& settings, std::vector<Comparison>& table) {
  // Owned for the whole run: the benchmarks hold pointers to them.
  static const std::string pull50 = pull_response(50);
  static const std::string large = large_document(settings.smoke ? 64 * 1024 : 1024 * 1024);

  const struct {
    const char* name;
    const std::string* text;
  } documents[] = {{"pull50", &pull50}, {settings.smoke ? "64KB" : "1MB", &large}};
  const struct {
    const char* operation;
    Function jsondoc;
    Function rapidjson;
    Function nlohmann;
  } operations[] = {{"parse", parse_jsondoc, parse_rapidjson, parse_nlohmann},
                    {"print", print_jsondoc, print_rapidjson, print_nlohmann}};

  for (const auto& operation : operations) {
    for (const auto& document : documents) {
      const std::string base = std::string("json/") + operation.operation + "/" + document.name + "/";
      add(base + "jsondoc", operation.jsondoc, document.text, settings);
      add(base + "rapidjson", operation.rapidjson, document.text, settings);
      add(base + "nlohmann", operation.nlohmann, document.text, settings);
      const std::string what = std::string(operation.operation) + " " + document.name;
      table.push_back({"json " + what + " vs nlohmann", base + "jsondoc", 1, base + "nlohmann", 1, 1.0});
      table.push_back({"json " + what + " vs RapidJSON", base + "jsondoc", 1, base + "rapidjson", 1, 0});
    }
  }
}

}  // namespace tarvik_bench
