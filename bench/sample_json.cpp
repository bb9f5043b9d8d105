// The benchmarks' JSON texts (see sample_json.h).
#include "bench/sample_json.h"

#include <cstdio>

namespace tarvik_bench {

namespace {

// A fixed pseudo-random sequence (a 64-bit linear congruential generator), so that every run
// works on the same text.
class Sequence {
 public:
  // Equal seeds give equal sequences; each document starts its own, so none depends on what was
  // built before.
  explicit Sequence(uint64_t seed) : state_(seed) {}
  // A number from 0 to bound - 1.
  uint32_t next(uint32_t bound) {
    // The unsigned product wraps modulo 2^64, which is the generator's modulus.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the upper 31 bits, because the low bits of such a generator repeat after short
    // periods. bound must not be 0.
    return static_cast<uint32_t>(state_ >> 33) % bound;
  }

 private:
  // Every draw moves it on, so a draw added or removed changes all text that follows.
  uint64_t state_;
};

// Covers code points up to 0xFFFF, enough for the blocks of message_text, which end below 0x9FA0;
// there is no four-byte form.
void append_utf8(std::string& text, uint32_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // 0x3042, for example, becomes E3 81 82: the top 4 bits go into the first byte and 6 bits into
    // each of the others.
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// A message text: runs of hiragana, katakana and kanji with ASCII words, a mention, a line
// break and an escaped quote now and then, as JSON string content.
std::string message_text(Sequence& sequence, std::size_t runs) {
  // Already in JSON form: the line break is a backslash and an n, not a raw newline. The draw
  // below must match the number of words, 10.
  static const char* const words[] = {"RT", "http:\\/\\/t.co\\/x7Qm2", "#followme", "2014", "OK", "w", "\\n",
                                      "\\\"", "!!", "@ayu_0714"};
  // First code point and exclusive end of each block: the first has 0x3093 - 0x3041 = 82 offsets,
  // 0 to 81, so 0x3092 is the last one drawn.
  static const uint32_t blocks[][2] = {{0x3041, 0x3093}, {0x30A1, 0x30F3}, {0x4E00, 0x9FA0}};
  std::string text;
  for (std::size_t r = 0; r < runs; ++r) {
    // About one run in three is an ASCII word with a space; the others are 2 to 7 characters from
    // one block, 3 bytes each.
    if (sequence.next(3) == 0) {
      text += words[sequence.next(10)];
      text += ' ';
      continue;
    }
    const auto& block = blocks[sequence.next(3)];
    const uint32_t length = 2 + sequence.next(6);
    for (uint32_t i = 0; i < length; ++i) append_utf8(text, block[0] + sequence.next(block[1] - block[0]));
  }
  return text;
}

// Adds the quotes only. The content must already be escaped, as message_text delivers it.
std::string quoted(const std::string& content) { return "\"" + content + "\""; }

std::string boolean(bool value) { return value ? "true" : "false"; }

// Builds one element of the statuses list. Everything but the id is fixed or drawn from sequence,
// so the elements differ while their set of keys stays the same.
std::string status(Sequence& sequence, uint64_t id) {
  const uint64_t user_id = 1186275104ULL + sequence.next(900000000);
  // Keeps the last five digits without leading zeros: 1186275104 gives user_75104.
  const std::string screen_name = "user_" + std::to_string(user_id % 100000);
  // The quotes are part of these values, so they go into the text without quoted; the same holds
  // for image.
  const std::string color[] = {"\"C0DEED\"", "\"0084B4\"", "\"FFFFFF\"", "\"333333\""};
  const std::string image = "\"http:\\/\\/pbs.twimg.com\\/profile_images\\/" + std::to_string(user_id) +
                            "\\/" + std::to_string(sequence.next(100000000)) + "_normal.jpeg\"";
  // The description has 40 to 79 runs against 20 to 39 in the status text, which makes it the
  // longest string of the element.
  std::string user = "{\"id\":" + std::to_string(user_id) + ",\"id_str\":" + quoted(std::to_string(user_id)) +
                     ",\"name\":" + quoted(message_text(sequence, 2)) + ",\"screen_name\":" + quoted(screen_name) +
                     ",\"location\":" + quoted(message_text(sequence, 1)) +
                     ",\"description\":" + quoted(message_text(sequence, 40 + sequence.next(40))) +
                     ",\"url\":null,\"entities\":{\"description\":{\"urls\":[]}},\"protected\":false" +
                     ",\"followers_count\":" + std::to_string(sequence.next(5000)) +
                     ",\"friends_count\":" + std::to_string(sequence.next(5000)) +
                     ",\"listed_count\":" + std::to_string(sequence.next(50)) +
                     ",\"created_at\":\"Thu Jul 04 09:08:53 +0000 2013\"" +
                     ",\"favourites_count\":" + std::to_string(sequence.next(20000)) +
                     ",\"utc_offset\":null,\"time_zone\":null,\"geo_enabled\":" + boolean(sequence.next(2)) +
                     ",\"verified\":false,\"statuses_count\":" + std::to_string(sequence.next(100000)) +
                     ",\"lang\":\"ja\",\"contributors_enabled\":false,\"is_translator\":false" +
                     ",\"is_translation_enabled\":false,\"profile_background_color\":" + color[sequence.next(4)] +
                     ",\"profile_background_image_url\":\"http:\\/\\/abs.twimg.com\\/images\\/themes\\/theme1\\/bg.png\"" +
                     ",\"profile_background_image_url_https\":\"https:\\/\\/abs.twimg.com\\/images\\/themes\\/theme1\\/bg.png\"" +
                     ",\"profile_background_tile\":false,\"profile_image_url\":" + image +
                     ",\"profile_image_url_https\":" + image + ",\"profile_link_color\":" + color[sequence.next(4)] +
                     ",\"profile_sidebar_border_color\":" + color[sequence.next(4)] +
                     ",\"profile_sidebar_fill_color\":" + color[sequence.next(4)] +
                     ",\"profile_text_color\":" + color[sequence.next(4)] +
                     ",\"profile_use_background_image\":true,\"default_profile\":" + boolean(sequence.next(2)) +
                     ",\"default_profile_image\":false,\"following\":false,\"follow_request_sent\":false" +
                     ",\"notifications\":false}";
  std::string mentions;
  // None, one or two mentions; with none the list is printed empty.
  const uint32_t mention_count = sequence.next(3);
  for (uint32_t m = 0; m < mention_count; ++m) {
    // Reaches up to 2899999999, so some of these ids do not fit a signed 32-bit integer.
    const uint64_t mentioned = 2000000000ULL + sequence.next(900000000);
    if (m > 0) mentions += ",";
    mentions += "{\"screen_name\":\"fan_" + std::to_string(mentioned % 10000) + "\",\"name\":" +
                quoted(message_text(sequence, 1)) + ",\"id\":" + std::to_string(mentioned) +
                ",\"id_str\":" + quoted(std::to_string(mentioned)) + ",\"indices\":[" + std::to_string(3 * m) +
                "," + std::to_string(3 * m + 12) + "]}";
  }
  // Decided once, so that the three in_reply_to fields that depend on it are either all filled or
  // all null.
  const bool reply = sequence.next(4) == 0;
  return "{\"metadata\":{\"result_type\":\"recent\",\"iso_language_code\":\"ja\"}" +
         std::string(",\"created_at\":\"Sun Aug 31 00:29:15 +0000 2014\",\"id\":") + std::to_string(id) +
         ",\"id_str\":" + quoted(std::to_string(id)) + ",\"text\":" + quoted(message_text(sequence, 20 + sequence.next(20))) +
         ",\"source\":\"<a href=\\\"https:\\/\\/mobile.twitter.com\\\" rel=\\\"nofollow\\\">Mobile Web (M2)<\\/a>\"" +
         ",\"truncated\":false,\"in_reply_to_status_id\":null,\"in_reply_to_status_id_str\":null" +
         ",\"in_reply_to_user_id\":" + (reply ? std::to_string(user_id + 7) : "null") +
         ",\"in_reply_to_user_id_str\":" + (reply ? quoted(std::to_string(user_id + 7)) : "null") +
         ",\"in_reply_to_screen_name\":" + (reply ? quoted(screen_name) : "null") + ",\"user\":" + user +
         ",\"geo\":null,\"coordinates\":null,\"place\":null,\"contributors\":null" +
         ",\"retweet_count\":" + std::to_string(sequence.next(100)) +
         ",\"favorite_count\":" + std::to_string(sequence.next(100)) +
         ",\"entities\":{\"hashtags\":[],\"symbols\":[],\"urls\":[],\"user_mentions\":[" + mentions + "]}" +
         ",\"favorited\":false,\"retweeted\":false,\"lang\":\"ja\"}";
}

}  // namespace

// Depends on its arguments alone. Index 10, for example, gives create_time 1700000010,
// ad_position_id 3, banner_1, msg_type 2 and weight 0. Callers keep their ids apart by first_id;
// fields not set here keep the defaults of MessageElement.
tarvik_test::MessageElement sample_message(uint64_t first_id, std::size_t index) {
  tarvik_test::MessageElement element(std::to_string(first_id + index));
  element.create_time = 1700000000 + static_cast<int64_t>(index);
  // Quotes, a newline and non-ASCII bytes stand raw in title and remark, unlike in message_text,
  // so whoever writes them into JSON or SQL has to escape them.
  element.title = "Weekly digest #" + std::to_string(index) + " \xe2\x80\x94 \"new\" features";
  element.remark = "Tap to read what changed.\nR\xc3\xa9sum\xc3\xa9 of 50% off & more (limited)";
  element.h5_url = "https://example.invalid/notice/" + std::to_string(index) + "?src=client&lang=en";
  element.icon_url = "https://cdn.example.invalid/icons/bell_64.png";
  element.jump = "app://open/notice?id=" + std::to_string(index);
  element.ad_position_id = std::to_string(index % 7);
  element.ad_position_str = "home,banner_" + std::to_string(index % 3);
  element.msg_type = static_cast<int32_t>(index % 4);
  element.box = 1;
  // A JSON text held as a plain string.
  element.ext_json = "{\"btn\":\"Open\",\"color\":\"#3366ff\",\"weight\":" + std::to_string(index % 10) + "}";
  return element;
}

// With a count of 0 the list is empty but the envelope around it stays complete.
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
  // The size is checked before each item, so the text ends with the first whole item that reaches
  // min_bytes and is never cut inside one.
  for (std::size_t i = 0; text.size() < min_bytes; ++i) {
    if (i > 0) text += ",";
    // Six significant digits: i = 1 prints 1.251, while i = 1000 prints 1250 because the .001 is
    // rounded away.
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

// count is the number of statuses; the seed is fixed, so a longer document only adds elements
// after the same beginning.
std::string text_heavy_document(std::size_t count) {
  Sequence sequence(20140831);
  const uint64_t first_id = 505874924095815681ULL;
  std::string statuses;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) statuses += ",";
    // Ids fall by 1000 per status, newest first.
    statuses += status(sequence, first_id - 1000 * i);
  }
  // One step below the last id used, as a cursor to the next page would be.
  const std::string last_id = std::to_string(first_id - 1000 * count);
  return "{\"statuses\":[" + statuses + "],\"search_metadata\":{\"completed_in\":0.087,\"max_id\":" +
         std::to_string(first_id) + ",\"max_id_str\":" + quoted(std::to_string(first_id)) +
         ",\"next_results\":\"?max_id=" + last_id + "&q=%E4%B8%80&count=" + std::to_string(count) +
         "&include_entities=1\",\"query\":\"%E4%B8%80\",\"refresh_url\":\"?since_id=" +
         std::to_string(first_id) + "&q=%E4%B8%80&include_entities=1\",\"count\":" + std::to_string(count) +
         ",\"since_id\":0,\"since_id_str\":\"0\"}}";
}

// points is a minimum. Rings are never cut short, so the document can hold up to 238 points more.
std::string number_heavy_document(std::size_t points) {
  Sequence sequence(1867);
  std::string rings;
  char number[64];
  // Micro-degrees, walked in small steps along a coast.
  int64_t longitude = -65613617;
  // Whole numbers carry the walk, so no rounding error builds up from step to step; the division
  // by 1e6 happens only when printing.
  int64_t latitude = 43420273;
  for (std::size_t made = 0; made < points;) {
    if (made > 0) rings += ",";
    rings += "[";
    // 20 to 239 points per ring. made counts across all rings and is advanced by the inner loop
    // alone.
    const std::size_t ring_points = 20 + sequence.next(220);
    for (std::size_t p = 0; p < ring_points; ++p, ++made) {
      // A step of -10000 to 10000, at most 0.01 degrees. The cast comes first because the unsigned
      // draw would wrap below zero in the subtraction.
      longitude += static_cast<int64_t>(sequence.next(20001)) - 10000;
      latitude += static_cast<int64_t>(sequence.next(20001)) - 10000;
      if (p > 0) rings += ",";
      // 17 significant digits are enough to restore any double exactly, and they give the parsers
      // long digit strings to convert.
      std::snprintf(number, sizeof number, "[%.17g,", static_cast<double>(longitude) / 1e6);
      rings += number;
      std::snprintf(number, sizeof number, "%.17g]", static_cast<double>(latitude) / 1e6);
      rings += number;
    }
    rings += "]";
  }
  return "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":"
         "{\"name\":\"Canada\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[" +
         rings + "]}}]}";
}

}  // namespace tarvik_bench
