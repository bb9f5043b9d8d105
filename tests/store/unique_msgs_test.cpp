// One record per message id, the bound user's copy preferred, ordered by id as text.
#include "client/store/unique_msgs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/core/sdk_context.h"
#include "client/store/insert.h"
#include "client/store/messages.h"
#include "tests/store/store_test_support.h"

namespace Tarvik {
namespace {

// A record with a nid (none for "-"), a zvid (none for "-") and a title marking which copy it is.
NotificationRecord record(const std::string& nid, const std::string& zvid, const std::string& title) {
  // A "-" leaves the key out altogether, while "" stores an empty value, so the cases can tell a
  // missing field from an empty one. The title is set in each record because summary() reads it
  // with at(), which throws on a missing key.
  NotificationRecord r{{"title", title}};
  if (nid != "-") r["nid"] = nid;
  if (zvid != "-") r["zvid"] = zvid;
  return r;
}

// "nid:title" of each record, in list order.
std::vector<std::string> summary(const NotificationList& records) {
  std::vector<std::string> out;
  for (const NotificationRecord& r : records) {
    const auto nid = r.find("nid");
    out.push_back((nid == r.end() ? std::string("-") : nid->second) + ":" + r.at("title"));
  }
  return out;
}

TEST(UniqueMsgsTest, KeepsOneCopyPerIdInTextOrder) {
  struct Case {
    const char* name;
    NotificationList input;
    std::vector<std::string> expected;
  };
  // In text order "10" precedes "100" as its prefix, and "9" comes last because '9' is above '1'.
  // Byte 0xc3 is 195 unsigned, after 'z' at 122; as a signed char it would be negative and sort
  // first. The title shows which duplicate survived: a zvid that is "0", empty or missing counts
  // as a device copy, so "third" replaces the two before it.
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"ids sorted as text, not as numbers",
       {record("9", "0", "a"), record("100", "0", "b"), record("10", "0", "c")},
       {"10:c", "100:b", "9:a"}},
      {"a prefix comes before its extensions and bytes compare unsigned",
       {record("\xc3\xa9", "0", "a"), record("ab", "0", "b"), record("a", "0", "c"), record("z", "0", "d")},
       {"a:c", "ab:b", "z:d", "\xc3\xa9:a"}},
      {"user copy after the device copy wins",
       {record("5", "0", "device"), record("5", "7", "user")},
       {"5:user"}},
      {"user copy before the device copy wins",
       {record("5", "7", "user"), record("5", "0", "device")},
       {"5:user"}},
      {"among device copies the last one wins",
       {record("5", "0", "first"), record("5", "", "second"), record("5", "-", "third")},
       {"5:third"}},
      {"of two user copies the first stays",
       {record("5", "7", "first"), record("5", "8", "second")},
       {"5:first"}},
      {"records without an id share the empty id, first in order",
       {record("3", "0", "a"), record("-", "0", "b"), record("", "0", "c")},
       {":c", "3:a"}},
  };
  for (const Case& c : cases) {
    // The call rewrites its argument in place, so it works on a copy of the const case.
    NotificationList records = c.input;
    unique_msgs_by_nid(records);
    EXPECT_EQ(summary(records), c.expected) << c.name;
  }
}

using UniqueStoredMsgsTest = testing::StoreTest;

TEST_F(UniqueStoredMsgsTest, StoredUserCopyWithItsReadStateReplacesTheDeviceCopy) {
  // Stored for the device and read for the user; a second message only for the device.
  ASSERT_EQ(insert_msg({{"nid", "42"}, {"zvid", "0"}, {"is_read", "0"}, {"title", "device"}}), RET_OK);
  ASSERT_EQ(insert_msg({{"nid", "42"}, {"zvid", "7"}, {"is_read", "1"}, {"title", "user"}}), RET_OK);
  ASSERT_EQ(insert_msg({{"nid", "100"}, {"zvid", "0"}, {"title", "other"}}), RET_OK);
  NotificationList records;
  ASSERT_EQ(query_msgs(MsgFilter{}, ORDER_NONE, 0, 0, records), RET_OK);
  // Three rows before the call show that the store keeps both copies of 42, so the merging checked
  // below is the work of unique_msgs_by_nid.
  ASSERT_EQ(records.size(), 3u);
  unique_msgs_by_nid(records);
  EXPECT_EQ(summary(records), (std::vector<std::string>{"100:other", "42:user"}));
  // Id 42 sorts last because '4' is above '1'. The other fields must come from the user's record
  // too, not just the title.
  EXPECT_EQ(records.back().at("is_read"), "1");
  EXPECT_EQ(records.back().at("zvid"), "7");
}

}  // namespace
}  // namespace Tarvik
