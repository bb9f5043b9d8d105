// The benchmarks' JSON texts (see sample_json.h).
#include "bench/sample_json.h"

#include <cstdio>

namespace tarvik_bench {

tarvik_test::MessageElement sample_message(uint64_t first_id, std::size_t index) {
  tarvik_test::MessageElement element(std::to_string(first_id + index));
  element.create_time = 1700000000 + static_cast<int64_t>(index);
  element.title = "Weekly digest #" + std::to_string(index) + " \xe2\x80\x94 \"new\" features";
  element.remark = "Tap to read what changed.\nR\xc3\xa9sum\xc3\xa9 of 50% off & more (limited)";
  element.h5_url = "https://example.invalid/notice/" + std::to_string(index) + "?src=client&lang=en";
  element.icon_url = "https://cdn.example.invalid/icons/bell_64.png";
  element.jump = "app://open/notice?id=" + std::to_string(index);
  element.ad_position_id = std::to_string(index % 7);
  element.ad_position_str = "home,banner_" + std::to_string(index % 3);
  element.msg_type = static_cast<int32_t>(index % 4);
  element.box = 1;
  element.ext_json = "{\"btn\":\"Open\",\"color\":\"#3366ff\",\"weight\":" + std::to_string(index % 10) + "}";
  return element;
}

std::string pull_response(std::size_t count) {
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += ",";
    list += sample_message(7100000000000000000ULL, i).to_json();
  }
  list += "]";
  return "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\",\"remain_num\":0,\"server_time\":1700000500,"
         "\"list\":" + list + "}}";
}

std::string large_document(std::size_t min_bytes) {
  std::string text = "[";
  char number[64];
  for (std::size_t i = 0; text.size() < min_bytes; ++i) {
    if (i > 0) text += ",";
    std::snprintf(number, sizeof number, "%.6g", static_cast<double>(i) * 1.25 + 0.001);
    text += "{\"index\":" + std::to_string(i) + ",\"neg\":-" + std::to_string(i * 7919 % 100003) +
            ",\"ratio\":" + number + ",\"big\":" + std::to_string(9007199254740993ULL + i) +
            ",\"name\":\"item \\\"" + std::to_string(i) + "\\\"\\tcaf\\u00e9 \\u4e2d\\u6587\"" +
            ",\"active\":" + (i % 2 ? "true" : "false") + ",\"parent\":null" +
            ",\"tags\":[\"alpha\",\"beta\",\"gamma/delta\"],\"point\":[" + std::to_string(i % 640) + "," +
            std::to_string(i % 480) + ",1.5e3],\"meta\":{\"owner\":\"user_" + std::to_string(i % 97) +
            "\",\"level\":" + std::to_string(i % 5) + ",\"path\":\"C:\\\\data\\\\" + std::to_string(i) + "\"}}";
  }
  return text + "]";
}

}  // namespace tarvik_bench
