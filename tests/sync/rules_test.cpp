// Rule expiry by the last server time, absolute template times, and the rule-id list.
#include "client/sync/rules.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/core/logger.h"
#include "client/core/sdk_context.h"

namespace Tarvik {
namespace {

// Runs process_rule_msgs and get_rule_ids on JSON texts and compares the resulting text exactly,
// member order and number format included. Expiry depends on the last server time in the global
// sdk_ctx, so the fixture sets it under config_mutex and resets it after each test. The fixture
// also routes log lines through record_line into one static list, which the removal test reads.
// Most inputs and expected texts are built with rule and data_of.
std::vector<std::string>& logged() {
  static std::vector<std::string> lines;
  return lines;
}
void record_line(const char* line) {
  const std::string text = line;
  // Drops everything up to and including the first ") ", so comparisons see the message without
  // the prefix before it.
  logged().push_back(text.substr(text.find(") ") + 2));
}

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is static and outlives each test, so lines from an earlier test must go first.
    logged().clear();
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = record_line;
  }
  void TearDown() override {
    set_server_time(0);
    std::lock_guard<std::mutex> lock(logger_mutex);
    logger_delegate = nullptr;
  }
  static void set_server_time(int64_t time) {
    std::lock_guard<std::mutex> lock(config_mutex);
    sdk_ctx.last_server_time = time;
  }
};

// A rule element whose template has create_time 100 and the given expire_time (raw JSON).
std::string rule(int rid, const std::string& expire_time) {
  return R"({"rid":)" + std::to_string(rid) + R"(,"template":{"create_time":100,"expire_time":)" + expire_time + "}}";
}
std::string data_of(const std::vector<std::string>& elements) {
  std::string list;
  for (const std::string& e : elements) list += (list.empty() ? "" : ",") + e;
  return R"({"list":[)" + list + "]}";
}

TEST_F(RulesTest, ExpiredRulesGoAndTheRestGetAbsoluteTimes) {
  struct Case {
    const char* name;
    // 0 means that none is known yet and switches removal off, whatever times the rule has.
    int64_t server_time;
    std::string data;
    std::string expected;
  };
  // The expiry is create_time plus expire_time: 100 + 50 gives 150, which is removed at server
  // time 150, while 151 stays. In the row with four rules the sums are 110, 120, 200 and 100, so
  // only rule 3 is left at 150; the neighbours 1 and 2 catch a loop that skips the element after a
  // removed one. Fractions are cut before adding: 100 + 50 = 150, where 100.9 + 50.5 would end as
  // 151.
  const std::vector<Case> cases = {
      {"no server time yet: nothing removed, times absolute", 0,
       data_of({rule(1, "50"), rule(2, "-200")}), data_of({rule(1, "150"), rule(2, "-100")})},
      {"expiry equal to the server time is expired", 150, data_of({rule(1, "50")}), data_of({})},
      {"expiry one above the server time stays", 150, data_of({rule(1, "51")}), data_of({rule(1, "151")})},
      {"two expired in a row both go", 150,
       data_of({rule(1, "10"), rule(2, "20"), rule(3, "100"), rule(4, "0")}), data_of({rule(3, "200")})},
      {"a string expire_time counts as 0 and becomes create_time", 0,
       data_of({rule(1, "\"50\"")}), data_of({rule(1, "100")})},
      {"a string expire_time expires at create_time", 100, data_of({rule(1, "\"50\"")}), data_of({})},
      {"a fractional time is truncated", 0,
       R"({"list":[{"rid":1,"template":{"create_time":100.9,"expire_time":50.5}}]})",
       R"({"list":[{"rid":1,"template":{"create_time":100.900000,"expire_time":150}}]})"},
      {"a positive sticky_expire becomes absolute, zero and negative stay", 0,
       R"({"list":[{"template":{"create_time":100,"sticky_expire":5}},)"
       R"({"template":{"create_time":100,"sticky_expire":0}},)"
       R"({"template":{"create_time":100,"sticky_expire":-5}}]})",
       R"({"list":[{"template":{"create_time":100,"sticky_expire":105}},)"
       R"({"template":{"create_time":100,"sticky_expire":0}},)"
       R"({"template":{"create_time":100,"sticky_expire":-5}}]})"},
      {"no template passes while the server time is 0", 0,
       R"({"list":[{"rid":1},{"rid":2,"template":{"title":"t"}}]})",
       R"({"list":[{"rid":1},{"rid":2,"template":{"title":"t"}}]})"},
      {"no template expires at 0 once a server time is known", 1,
       R"({"list":[{"rid":1},{"rid":2,"template":{"title":"t"}},)" + rule(3, "50") + "]}", data_of({rule(3, "150")})},
      {"other members pass through in their place", 0,
       R"({"a":1,"list":[{"x":"y","template":{"title":"t","create_time":7,"expire_time":3,"z":[1]},"w":true}],"b":null})",
       R"({"a":1,"list":[{"x":"y","template":{"title":"t","create_time":7,"expire_time":10,"z":[1]},"w":true}],"b":null})"},
      {"member names match without regard to case", 0,
       R"({"LIST":[{"Template":{"Create_Time":100,"EXPIRE_TIME":1}}]})",
       R"({"LIST":[{"Template":{"Create_Time":100,"expire_time":101}}]})"},
      {"no list: reprinted compact", 5, "{ \"code\" : 1 }", R"({"code":1})"},
      {"a list that is no array stays", 5, R"({"list":{"rid":1}})", R"({"list":{"rid":1}})"},
      {"no valid JSON gives an empty text", 5, "{\"list\":[", ""},
      {"an empty text gives an empty text", 0, "", ""},
  };
  for (const Case& c : cases) {
    set_server_time(c.server_time);
    EXPECT_EQ(process_rule_msgs(c.data), c.expected) << c.name;
  }
}

TEST_F(RulesTest, SumsBeyond64BitsWrapInsteadOfOverflowing) {
  // 2^63 - 1 + 1 wraps to -2^63, which is not after the server time: expired.
  set_server_time(1);
  // Plain int64_t addition is undefined behaviour on overflow, so the sum has to be made in a way
  // that wraps, such as on unsigned values.
  EXPECT_EQ(process_rule_msgs(R"({"list":[{"template":{"create_time":9223372036854775807,"expire_time":1}}]})"),
            R"({"list":[]})");
}

TEST_F(RulesTest, EachRemovalLogsTheRidAsA32BitNumber) {
  set_server_time(1000);
  // All five elements are expired at 1000: the first three at 1 + 0 = 1, the last two at 0 for
  // want of a template. 4294967301 is 2^32 + 5, so its low 32 bits print as 5; the text "9" and
  // the bare 7 offer no numeric rid and print 0.
  process_rule_msgs(R"({"list":[{"rid":4294967301,"template":{"create_time":1}},)"
                    R"({"rid":-7,"template":{"create_time":1}},{"rid":"9","template":{"create_time":1}},)"
                    R"({"rid":3.9},7]})");
  EXPECT_EQ(logged(), (std::vector<std::string>{"delete expire rule msg rid=[5]", "delete expire rule msg rid=[-7]",
                                                "delete expire rule msg rid=[0]", "delete expire rule msg rid=[3]",
                                                "delete expire rule msg rid=[0]"}));
}

TEST_F(RulesTest, RuleIdsAreTheNonZeroRidsAsSigned32BitText) {
  struct Case {
    const char* name;
    std::string rules;
    std::string expected;
  };
  // The zero test sees the 64-bit rid and narrowing comes after it: 4294967296 is not 0 and is
  // listed, though its low 32 bits are 0. Narrowing first would drop it. Truncation comes before
  // the test, so 0.5 becomes 0 and is left out.
  const std::vector<Case> cases = {
      {"in list order, joined by commas", R"({"list":[{"rid":3},{"rid":1},{"rid":2}]})", "3,1,2"},
      {"2^32 + 5 is listed as 5", R"({"list":[{"rid":4294967301}]})", "5"},
      {"2^32 is not 0 as 64 bits and is listed as 0", R"({"list":[{"rid":4294967296},{"rid":1}]})", "0,1"},
      {"the 32-bit range is listed unchanged",
       R"({"list":[{"rid":-2147483648},{"rid":2147483647},{"rid":-1}]})", "-2147483648,2147483647,-1"},
      {"2^31 turns negative", R"({"list":[{"rid":2147483648}]})", "-2147483648"},
      {"zero, missing, text and boolean rids are left out",
       R"({"list":[{"rid":0},{},{"rid":"8"},{"rid":true},{"rid":null},5,{"rid":6}]})", "6"},
      {"a fractional rid is truncated", R"({"list":[{"rid":7.9},{"rid":0.5}]})", "7"},
      {"no id at all", R"({"list":[]})", ""},
      {"no list", R"({"rid":1})", ""},
      {"no valid JSON", "[", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(get_rule_ids(c.rules), c.expected) << c.name;
}

}  // namespace
}  // namespace Tarvik
