// Recorded parser trees and printer texts: escapes, control and high bytes, integers and
// doubles at their edges, literals, containers, failures, pieces of the benchmark documents
// and the fuzz seeds. The expected trees and texts were recorded from the parser and printer
// before their reading and writing were reworked for speed; any change of a tree, a byte or
// a failure position shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/json/json_test_util.h"

namespace jsondoc {
namespace {

// A row pins two results for one text: the tree that the parser builds and the text that the
// printer makes of it. Either column can hide what the other shows. 1e-7 prints as 0.000000, while
// the tree holds 0x1.ad7f29abcaf48p-24, so a change in the last bits of a double is seen in the
// tree alone; a change in how byte 0x0B is escaped is seen in the printed text alone. The fields
// are filled by position from string literals that the compiler joins when they are adjacent, so a
// lost comma would merge two columns into one.
struct Recorded {
  // A label shown with a failed check; it does not decide what is expected. The row failure_12,
  // for instance, holds a lone minus, which parses: its tree is the integer 0 with sign -1, and it
  // prints as 0.
  const char* name;
  std::string text;
  // A number is described by its 64 integer bits read as unsigned, its double in hex notation and
  // its sign. -7919 gives 2^64 - 7919 = 18446744073709543697, then -0x1.eefp+12, then -1. A
  // fraction shows its truncated part in the first place, so -2.5 begins with 2^64 - 2 =
  // 18446744073709551614. The first two parts can differ: 9007199254740993 is exact in the bits,
  // while its double is 0x1p+53, one less. In strings, control bytes, high bytes and the backslash
  // appear as \x with two digits, but a quote stays bare, so a description is not itself JSON.
  std::string tree;     // describe() of the parsed tree, or "fails at N"
  const char* printed;  // the printed text; null when it is the text itself, or for a failure
};

const std::vector<Recorded>& recorded() {
  // Failure rows give the offset where reading stopped. In the integers row that is 13: the text
  // "[0,-0,-,012,1." has its last point at offset 13, the number 1 ends before it, and the array
  // then finds neither a comma nor a closing bracket. In lenient_prefixes the x at 21 fails for
  // the same reason, after the fourth literal has been read. The same nullx alone parses as null,
  // because text after the outermost value is ignored. When adding such a row, count from 0 and in
  // bytes, so a letter of two UTF-8 bytes moves the offset by two.
  static const std::vector<Recorded> cases = {
    {"escapes",
     "\"\\b\\f\\n\\r\\t\\\"\\\\\\/\\q\\u00e9\\u0041\\u07FF\\u0800\\uD83D\\uDE00\\uDBFF\\uDFFF"
     "\\uDC00|\\u0000|\\uD83D\\u0041|\\uD83Dx\\u4zzz\\u0x41\\uzzzz\"tail",
     "\"\\x08\\x0c\\x0a\\x0d\\x09\"\\x5c/q\\xc3\\xa9A\\xdf\\xbf\\xe0\\xa0\\x80\\xf0\\x9f\\x98"
     "\\x80\\xf4\\x8f\\xbf\\xbf|||x\\x04A\"",
     "\"\\b\\f\\n\\r\\t\\\"\\\\/q\303\251A\337\277\340\240\200\360\237\230\200\364\217\277\277"
     "|||x\\u0004A\""},
    {"raw_bytes",
     "[\"a\001\037\177\303\251\377\012\011b\",\"\\u0001\\u001f\\u007f\"]",
     "[\"a\\x01\\x1f\\x7f\\xc3\\xa9\\xff\\x0a\\x09b\",\"\\x01\\x1f\\x7f\"]",
     "[\"a\\u0001\\u001f\177\303\251\377\\n\\tb\",\"\\u0001\\u001f\177\"]"},
    {"short_escape_takes_a_quote",
     "[\"\\u123\\\",1,\"\\u123\\\\\"]",
     "[\"\\xc4\\xa3\",int(1,0x1p+0,1),\"\\xc4\\xa3\"]",
     "[\"\304\243\",1,\"\304\243\"]"},
    {"unterminated_escapes",
     "{\"a\":\"\\uD83D\\uDE\",\"b\":\"ab\\u41\"}",
     "{\"a\":\"\",\"b\":\"ab\"}",
     "{\"a\":\"\",\"b\":\"ab\"}"},
    {"every_byte",
     "[\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\u0008\\u0009\\u000a\\u000b\\u000c"
     "\\u000d\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0"
     "019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\",\" !\\\"#$%&'()*+,-./0123456789:;<=>?@AB"
     "CDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\177\200\277\300\377\"]",
     "[\"\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d\\x0e\\x0f\\x10\\x11"
     "\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f\",\" !\"#$%&'()*+"
     ",-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\x5c]^_`abcdefghijklmnopqrstuvwxyz{|}~"
     "\\x7f\\x80\\xbf\\xc0\\xff\"]",
     "[\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
     "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u0"
     "01c\\u001d\\u001e\\u001f\",\" !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVW"
     "XYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\177\200\277\300\377\"]"},
    {"runs_and_escapes",
     "[\"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\",\"abcdefg\\nabcdefgh"
     "\\\"abcdefghi\\tabcdefghijklmno\\u0002abcdefghijklmnop\\\\\",\"abcdefgh\",\"\\nabcdefghi"
     "jklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\\n\"]",
     "[\"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\",\"abcdefg\\x0aabcdef"
     "gh\"abcdefghi\\x09abcdefghijklmno\\x02abcdefghijklmnop\\x5c\",\"abcdefgh\",\"\\x0aabcdef"
     "ghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\\x0a\"]",
     nullptr},
    {"integers",
     "[0,-0,-,012,1.,1e0,1E+0,1e-0,4294967295,4294967296,-2147483648,-2147483649,2147483647,92"
     "23372036854775807,9223372036854775808,-9223372036854775808,18446744073709551615,18446744"
     "073709551616,-18446744073709551615]",
     "fails at 13",
     nullptr},
    {"doubles",
     "[1.0,1e2,1.5,-2.5,-0.5,2.5E+1,15e-1,1.25e-2,1e-7,-1e-7,0.0000015,123456.789,1e18,1e19,-1"
     "e19,1e20,1e300,1e999,-1e999,0e999,0.0078125,0.0234375,1.0078125,-0.0078125,17.0000000000"
     "00001,-65.613616999999977,43.420273000000009,999999999.9999995,4503599627370495.5,900719"
     "9254740993.0,123456789012345678901234567890.5,1.7976931348623157e308,5e-324,0.1e1,1e-320"
     "]",
     "[double(1,0x1p+0,1),double(100,0x1.9p+6,1),double(1,0x1.8p+0,1),double(18446744073709551"
     "614,-0x1.4p+1,-1),double(0,-0x1p-1,-1),double(25,0x1.9p+4,1),double(1,0x1.8p+0,1),double"
     "(0,0x1.999999999999ap-7,1),double(0,0x1.ad7f29abcaf48p-24,1),double(0,-0x1.ad7f29abcaf48"
     "p-24,-1),double(0,0x1.92a737110e454p-20,1),double(123456,0x1.e240c9fbe76c9p+16,1),double"
     "(1000000000000000000,0x1.bc16d674ec8p+59,1),double(9223372036854775808,0x1.158e460913dp+"
     "63,1),double(9223372036854775808,-0x1.158e460913dp+63,-1),double(9223372036854775808,0x1"
     ".5af1d78b58c4p+66,1),double(9223372036854775808,0x1.7e43c8800759cp+996,1),double(9223372"
     "036854775808,inf,1),double(9223372036854775808,-inf,-1),double(9223372036854775808,-nan,"
     "1),double(0,0x1p-7,1),double(0,0x1.8p-6,1),double(1,0x1.02p+0,1),double(0,-0x1p-7,-1),do"
     "uble(17,0x1.1p+4,1),double(18446744073709551551,-0x1.06745803cd14p+6,-1),double(43,0x1.5"
     "b5cb81733228p+5,1),double(999999999,0x1.dcd64fffffffcp+29,1),double(4503599627370496,0x1"
     "p+52,1),double(9007199254740992,0x1p+53,1),double(14083847773837264896,-0x1.e460f88d8e07"
     "cp+61,1),double(9223372036854775808,0x1.fffffffffffffp+1023,1),double(0,0x0p+0,1),double"
     "(1,0x1p+0,1),double(0,0x0.00000000007e8p-1022,1)]",
     "[1.000000,100.000000,1.500000,-2.500000,-0.500000,25.000000,1.500000,0.012500,0.000000,-"
     "0.000000,0.000002,123456.789000,1000000000000000000.000000,10000000000000000000.000000,-"
     "10000000000000000000.000000,100000000000000000000.000000,1000000000000000052504760255204"
     "4202487044685811081591549158541155118024579889081957863713750804478640437044438328838781"
     "7694252323536043057564479218478670698284838720092657580373783023379478809005936895323497"
     "0799945081119038967640880074652742780142494579258788820056842838115669472196386865459400"
     "540160.000000,null,null,null,0.007812,0.023438,1.007812,-0.007812,17.000000,-65.613617,4"
     "3.420273,1000000000.000000,4503599627370496.000000,9007199254740992.000000,-436289629987"
     "2286720.000000,1797693134862315708145274237317043567980705675258449965989174768031572607"
     "8002853876058955863276687817154045895351438246423432132688946418276846754670353751698604"
     "9910576551282076245490090389328944075868508455133942304583236903222948165808559332123348"
     "274797826204144723168738177180919299881250404026184124858368.000000,0.000000,1.000000,0."
     "000000]"},
    {"literals_and_containers",
     " \001{ \"n\":null,\"t\":true,\011\"f\":false,\"e\":[],\"o\":{},\"deep\":[[[{}]]],\"n\":"
     "\"again\",\"\":\"\"}xyz",
     "{\"n\":null,\"t\":true,\"f\":false,\"e\":[],\"o\":{},\"deep\":[[[{}]]],\"n\":\"again\","
     "\"\":\"\"}",
     "{\"n\":null,\"t\":true,\"f\":false,\"e\":[],\"o\":{},\"deep\":[[[{}]]],\"n\":\"again\","
     "\"\":\"\"}"},
    {"lenient_prefixes",
     "[true,false,null,nullx",
     "fails at 21",
     nullptr},
    {"literal_prefix_alone",
     "nullx",
     "null",
     "null"},
    {"failure_0",
     "[1,]",
     "fails at 3",
     nullptr},
    {"failure_1",
     "{\"a\" 1}",
     "fails at 5",
     nullptr},
    {"failure_2",
     "",
     "fails at 0",
     nullptr},
    {"failure_3",
     "   ",
     "fails at 3",
     nullptr},
    {"failure_4",
     "[00]",
     "fails at 2",
     nullptr},
    {"failure_5",
     "{a:1}",
     "fails at 1",
     nullptr},
    {"failure_6",
     "[\"abc",
     "fails at 5",
     nullptr},
    {"failure_7",
     "nul",
     "fails at 0",
     nullptr},
    {"failure_8",
     "[tru]",
     "fails at 1",
     nullptr},
    {"failure_9",
     "fals",
     "fails at 0",
     nullptr},
    {"failure_10",
     "{\"a\":[1,{\"b\":x}]}",
     "fails at 13",
     nullptr},
    {"failure_11",
     "[1 2]",
     "fails at 3",
     nullptr},
    {"failure_12",
     "-",
     "int(0,0x0p+0,-1)",
     "0"},
    {"pull_response",
     "{\"code\":0,\"data\":{\"machine_no\":\"machine-1\",\"remain_num\":0,\"server_time\":1700"
     "000500,\"list\":[{\"id\":7100000000000000000,\"ad_position_id\":\"0\",\"frequency\":0,\""
     "msg_class\":1,\"show_frequency\":0,\"msg_type\":0,\"create_time\":1700000000,\"title\":"
     "\"Weekly digest #0 \342\200\224 \\\"new\\\" features\",\"remark\":\"Tap to read what cha"
     "nged.\\nR\303\251sum\303\251 of 50% off & more (limited)\",\"h5_url\":\"https://example."
     "invalid/notice/0?src=client&lang=en\",\"box\":1,\"pop_type\":0,\"sticky\":0,\"sticky_exp"
     "ire\":0,\"expire_time\":86400,\"ext\":{\"btn\":\"Open\",\"color\":\"#3366ff\",\"weight\""
     ":0},\"jump\":\"app://open/notice?id=0\",\"icon_url\":\"https://cdn.example.invalid/icons"
     "/bell_64.png\",\"ad_position_str\":\"home,banner_0\"}]}}",
     "{\"code\":int(0,0x0p+0,1),\"data\":{\"machine_no\":\"machine-1\",\"remain_num\":int(0,0x"
     "0p+0,1),\"server_time\":int(1700000500,0x1.954fcbdp+30,1),\"list\":[{\"id\":int(71000000"
     "00000000000,0x1.8a211187c518p+62,1),\"ad_position_id\":\"0\",\"frequency\":int(0,0x0p+0,"
     "1),\"msg_class\":int(1,0x1p+0,1),\"show_frequency\":int(0,0x0p+0,1),\"msg_type\":int(0,0"
     "x0p+0,1),\"create_time\":int(1700000000,0x1.954fc4p+30,1),\"title\":\"Weekly digest #0 "
     "\\xe2\\x80\\x94 \"new\" features\",\"remark\":\"Tap to read what changed.\\x0aR\\xc3\\xa"
     "9sum\\xc3\\xa9 of 50% off & more (limited)\",\"h5_url\":\"https://example.invalid/notice"
     "/0?src=client&lang=en\",\"box\":int(1,0x1p+0,1),\"pop_type\":int(0,0x0p+0,1),\"sticky\":"
     "int(0,0x0p+0,1),\"sticky_expire\":int(0,0x0p+0,1),\"expire_time\":int(86400,0x1.518p+16,"
     "1),\"ext\":{\"btn\":\"Open\",\"color\":\"#3366ff\",\"weight\":int(0,0x0p+0,1)},\"jump\":"
     "\"app://open/notice?id=0\",\"icon_url\":\"https://cdn.example.invalid/icons/bell_64.png"
     "\",\"ad_position_str\":\"home,banner_0\"}]}}",
     nullptr},
    {"large_document_records",
     "[{\"index\":0,\"neg\":-0,\"ratio\":0.001,\"big\":9007199254740993,\"name\":\"item \\\"0"
     "\\\"\\tcaf\\u00e9 \\u4e2d\\u6587\",\"active\":false,\"parent\":null,\"tags\":[\"alpha\","
     "\"beta\",\"gamma/delta\"],\"point\":[0,0,1.5e3],\"meta\":{\"owner\":\"user_0\",\"level\""
     ":0,\"path\":\"C:\\\\data\\\\0\"}},{\"index\":1,\"neg\":-7919,\"ratio\":1.251,\"big\":900"
     "7199254740994,\"name\":\"item \\\"1\\\"\\tcaf\\u00e9 \\u4e2d\\u6587\",\"active\":true,\""
     "parent\":null,\"tags\":[\"alpha\",\"beta\",\"gamma/delta\"],\"point\":[1,1,1.5e3],\"meta"
     "\":{\"owner\":\"user_1\",\"level\":1,\"path\":\"C:\\\\data\\\\1\"}}]",
     "[{\"index\":int(0,0x0p+0,1),\"neg\":int(0,0x0p+0,-1),\"ratio\":double(0,0x1.0624dd2f1a9f"
     "cp-10,1),\"big\":int(9007199254740993,0x1p+53,1),\"name\":\"item \"0\"\\x09caf\\xc3\\xa9"
     " \\xe4\\xb8\\xad\\xe6\\x96\\x87\",\"active\":false,\"parent\":null,\"tags\":[\"alpha\","
     "\"beta\",\"gamma/delta\"],\"point\":[int(0,0x0p+0,1),int(0,0x0p+0,1),double(1500,0x1.77p"
     "+10,1)],\"meta\":{\"owner\":\"user_0\",\"level\":int(0,0x0p+0,1),\"path\":\"C:\\x5cdata"
     "\\x5c0\"}},{\"index\":int(1,0x1p+0,1),\"neg\":int(18446744073709543697,-0x1.eefp+12,-1),"
     "\"ratio\":double(1,0x1.404189374bc6bp+0,1),\"big\":int(9007199254740994,0x1.000000000000"
     "1p+53,1),\"name\":\"item \"1\"\\x09caf\\xc3\\xa9 \\xe4\\xb8\\xad\\xe6\\x96\\x87\",\"acti"
     "ve\":true,\"parent\":null,\"tags\":[\"alpha\",\"beta\",\"gamma/delta\"],\"point\":[int(1"
     ",0x1p+0,1),int(1,0x1p+0,1),double(1500,0x1.77p+10,1)],\"meta\":{\"owner\":\"user_1\",\"l"
     "evel\":int(1,0x1p+0,1),\"path\":\"C:\\x5cdata\\x5c1\"}}]",
     "[{\"index\":0,\"neg\":0,\"ratio\":0.001000,\"big\":9007199254740993,\"name\":\"item \\\""
     "0\\\"\\tcaf\303\251 \344\270\255\346\226\207\",\"active\":false,\"parent\":null,\"tags\""
     ":[\"alpha\",\"beta\",\"gamma/delta\"],\"point\":[0,0,1500.000000],\"meta\":{\"owner\":\""
     "user_0\",\"level\":0,\"path\":\"C:\\\\data\\\\0\"}},{\"index\":1,\"neg\":-7919,\"ratio\""
     ":1.251000,\"big\":9007199254740994,\"name\":\"item \\\"1\\\"\\tcaf\303\251 \344\270\255"
     "\346\226\207\",\"active\":true,\"parent\":null,\"tags\":[\"alpha\",\"beta\",\"gamma/delt"
     "a\"],\"point\":[1,1,1500.000000],\"meta\":{\"owner\":\"user_1\",\"level\":1,\"path\":\"C"
     ":\\\\data\\\\1\"}}]"},
    {"twitter_like_status",
     "{\"metadata\":{\"result_type\":\"recent\",\"iso_language_code\":\"ja\"},\"created_at\":"
     "\"Sun Aug 31 00:29:15 +0000 2014\",\"id\":505874924095815681,\"id_str\":\"50587492409581"
     "5681\",\"text\":\"\343\203\236\343\202\275\343\203\245\346\214\202\347\216\224\350\272"
     "\200\350\205\217\345\255\242\346\205\260\345\250\211w http:\\/\\/t.co\\/x7Qm2 \\n \347"
     "\267\255\350\215\263\351\245\201\347\251\215\347\231\232\347\224\261\346\201\215\343\202"
     "\212\343\201\270\343\202\201\343\201\236\343\201\266\343\201\276\343\202\277\343\203\245"
     "\343\202\261\345\246\232\345\203\214\351\267\206\347\241\263\344\275\261OK \\n \351\237"
     "\272\351\236\223\345\221\246\351\245\254\350\265\213http:\\/\\/t.co\\/x7Qm2 \351\252\216"
     "\347\274\211\346\245\213\345\250\230\347\255\232\347\262\251\351\236\261\347\211\223\350"
     "\235\210\347\277\206\350\230\253\347\205\222\351\203\210!! \343\202\201\343\201\270\343"
     "\201\233\343\201\262\343\203\261\343\203\230\343\202\242\\\" \350\216\225\351\270\221"
     "\351\267\253\350\202\252\345\244\240\346\266\226\343\201\240\343\202\203\343\201\267\343"
     "\201\277\343\201\275\343\201\215\347\275\211\350\204\275\351\200\203\350\222\206\347\263"
     "\217\350\215\271\345\252\222\351\245\203\350\215\227\345\247\233\350\223\261\343\201\267"
     "\343\201\264\343\201\240\343\201\216\343\202\214\343\201\243OK http:\\/\\/t.co\\/x7Qm2 "
     "\",\"source\":\"<a href=\\\"https:\\/\\/mobile.twitter.com\\\" rel=\\\"nofollow\\\">Mobi"
     "le Web (M2)<\\/a>\",\"truncated\":false,\"in_reply_to_status_id\":null,\"in_reply_to_sta"
     "tus_id_str\":null,\"in_reply_to_user_id\":null,\"in_reply_to_user_id_str\":null,\"in_rep"
     "ly_to_screen_name\":null,\"user\":{\"id\":1542252843,\"id_str\":\"1542252843\",\"name\":"
     "\"http:\\/\\/t.co\\/x7Qm2 \343\202\244\343\202\243\",\"screen_name\":\"user_52843\",\"lo"
     "cation\":\"\343\203\203\343\202\266\",\"description\":\"@ayu_0714 \343\202\256\343\203"
     "\214\351\270\264\350\254\275\346\250\204\345\226\210\351\230\226\351\221\215\\\" \343"
     "\203\203\343\202\272\343\202\273\343\203\215\343\203\246\343\203\212\343\203\244\343\202"
     "\252\343\203\230\343\203\216\343\203\251\343\203\210\343\202\277\343\201\272\343\201\241"
     "\343\201\226\343\201\253\343\201\232\343\201\224\343\201\2072014 \347\242\241\346\272"
     "\224\347\253\221\350\255\241\351\271\212\347\264\261\350\250\255\350\210\214\345\235\232"
     "\350\257\251\351\272\215\345\240\275\351\262\271\343\203\246\343\203\254\343\202\245\343"
     "\202\246\343\202\264\343\203\245\343\203\2272014 \343\201\212\343\201\220\343\201\274"
     "\343\201\232\343\201\216\343\201\237\343\201\227\343\201\251\343\201\227\346\216\257\350"
     "\243\203\350\242\207\350\254\202\350\216\260\350\241\275\343\203\257\343\203\230\343\203"
     "\235\343\203\200\343\202\264\343\203\252\343\203\215\343\202\275\343\202\264\343\202\264"
     "OK @ayu_0714 !! \343\201\264\343\202\206\343\202\203\343\201\277\343\202\205\343\203\200"
     "\343\203\254\343\202\261\343\203\215\343\202\264\343\203\203\343\203\231\343\203\242\343"
     "\203\234\343\203\212\343\203\225\343\202\270\343\202\245\343\203\241\343\202\263\343\203"
     "\252\343\202\241\343\203\201\343\203\237\343\202\251\347\222\234\350\256\224\345\234\255"
     "\350\255\224\350\240\200\346\205\253\351\202\2162014 !! 2014 \343\203\242\343\203\262"
     "\343\203\221\343\202\251\343\203\216\343\203\200\343\203\217\343\202\250\343\202\251\343"
     "\202\242\343\203\250\343\203\241\343\203\217\343\202\277\343\203\232\343\202\276\343\203"
     "\230\346\261\233\347\270\224\350\213\236\347\230\222\350\227\244\347\241\277\343\203\221"
     "\343\202\277\343\203\236\343\202\257\343\203\226\343\203\202\343\202\277\343\202\275\343"
     "\203\220#followme \343\201\230\343\202\221\351\203\245\345\213\246\350\276\241\351\227"
     "\213\346\277\210\346\232\257\345\226\262\343\202\274\343\203\221\343\202\267\343\202\247"
     "\343\203\221\343\202\262\343\202\276\343\203\241\343\203\223\343\202\264\343\203\202\343"
     "\203\245\343\202\264\343\202\266\343\203\227\343\203\216\343\202\246\343\202\270\343\203"
     "\221OK #followme \343\203\260\343\203\225\343\203\243\343\203\252\343\203\261\343\201"
     "\254\343\201\266\343\201\224\346\226\240\347\242\231\346\213\256\347\220\254\351\205\246"
     "\343\201\204\343\201\263#followme \343\201\214\343\201\237\343\201\242\343\201\277\343"
     "\203\260\343\202\277\343\202\265\343\202\242\343\202\253\343\202\252\343\203\250\343\202"
     "\247\343\202\266\343\202\274\343\202\277\343\203\243\343\203\237\345\204\267\347\263\243"
     "\343\201\243\343\201\224\343\201\220\343\201\240\343\201\237\343\201\205\343\202\216\343"
     "\201\211\343\202\212\343\201\212\343\202\221\343\203\231\343\203\217\343\203\257\343\203"
     "\220\343\203\247\343\203\245\",\"url\":null,\"entities\":{\"description\":{\"urls\":[]}}"
     ",\"protected\":false,\"followers_count\":2729,\"friends_count\":1060,\"listed_count\":3,"
     "\"created_at\":\"Thu Jul 04 09:08:53 +0000 2013\",\"favourites_count\":9744,\"utc_offset"
     "\":null,\"time_zone\":null,\"geo_enabled\":true,\"verified\":false,\"statuses_count\":42"
     "510,\"lang\":\"ja\",\"contributors_enabled\":false,\"is_translator\":false,\"is_translat"
     "ion_enabled\":false,\"profile_background_color\":\"333333\",\"profile_background_image_u"
     "rl\":\"http:\\/\\/abs.twimg.com\\/images\\/themes\\/theme1\\/bg.png\",\"profile_backgrou"
     "nd_image_url_https\":\"https:\\/\\/abs.twimg.com\\/images\\/themes\\/theme1\\/bg.png\","
     "\"profile_background_tile\":false,\"profile_image_url\":\"http:\\/\\/pbs.twimg.com\\/pro"
     "file_images\\/1542252843\\/64116671_normal.jpeg\",\"profile_image_url_https\":\"http:\\/"
     "\\/pbs.twimg.com\\/profile_images\\/1542252843\\/64116671_normal.jpeg\",\"profile_link_c"
     "olor\":\"FFFFFF\",\"profile_sidebar_border_color\":\"0084B4\",\"profile_sidebar_fill_col"
     "or\":\"0084B4\",\"profile_text_color\":\"FFFFFF\",\"profile_use_background_image\":true,"
     "\"default_profile\":true,\"default_profile_image\":false,\"following\":false,\"follow_re"
     "quest_sent\":false,\"notifications\":false},\"geo\":null,\"coordinates\":null,\"place\":"
     "null,\"contributors\":null,\"retweet_count\":58,\"favorite_count\":86,\"entities\":{\"ha"
     "shtags\":[],\"symbols\":[],\"urls\":[],\"user_mentions\":[]},\"favorited\":false,\"retwe"
     "eted\":false,\"lang\":\"ja\"}",
     "{\"metadata\":{\"result_type\":\"recent\",\"iso_language_code\":\"ja\"},\"created_at\":"
     "\"Sun Aug 31 00:29:15 +0000 2014\",\"id\":int(505874924095815681,0x1.c14ea40be09p+58,1),"
     "\"id_str\":\"505874924095815681\",\"text\":\"\\xe3\\x83\\x9e\\xe3\\x82\\xbd\\xe3\\x83\\x"
     "a5\\xe6\\x8c\\x82\\xe7\\x8e\\x94\\xe8\\xba\\x80\\xe8\\x85\\x8f\\xe5\\xad\\xa2\\xe6\\x85"
     "\\xb0\\xe5\\xa8\\x89w http://t.co/x7Qm2 \\x0a \\xe7\\xb7\\xad\\xe8\\x8d\\xb3\\xe9\\xa5\\"
     "x81\\xe7\\xa9\\x8d\\xe7\\x99\\x9a\\xe7\\x94\\xb1\\xe6\\x81\\x8d\\xe3\\x82\\x8a\\xe3\\x81"
     "\\xb8\\xe3\\x82\\x81\\xe3\\x81\\x9e\\xe3\\x81\\xb6\\xe3\\x81\\xbe\\xe3\\x82\\xbf\\xe3\\x"
     "83\\xa5\\xe3\\x82\\xb1\\xe5\\xa6\\x9a\\xe5\\x83\\x8c\\xe9\\xb7\\x86\\xe7\\xa1\\xb3\\xe4"
     "\\xbd\\xb1OK \\x0a \\xe9\\x9f\\xba\\xe9\\x9e\\x93\\xe5\\x91\\xa6\\xe9\\xa5\\xac\\xe8\\xb"
     "5\\x8bhttp://t.co/x7Qm2 \\xe9\\xaa\\x8e\\xe7\\xbc\\x89\\xe6\\xa5\\x8b\\xe5\\xa8\\x98\\xe"
     "7\\xad\\x9a\\xe7\\xb2\\xa9\\xe9\\x9e\\xb1\\xe7\\x89\\x93\\xe8\\x9d\\x88\\xe7\\xbf\\x86\\"
     "xe8\\x98\\xab\\xe7\\x85\\x92\\xe9\\x83\\x88!! \\xe3\\x82\\x81\\xe3\\x81\\xb8\\xe3\\x81\\"
     "x9b\\xe3\\x81\\xb2\\xe3\\x83\\xb1\\xe3\\x83\\x98\\xe3\\x82\\xa2\" \\xe8\\x8e\\x95\\xe9\\"
     "xb8\\x91\\xe9\\xb7\\xab\\xe8\\x82\\xaa\\xe5\\xa4\\xa0\\xe6\\xb6\\x96\\xe3\\x81\\xa0\\xe3"
     "\\x82\\x83\\xe3\\x81\\xb7\\xe3\\x81\\xbf\\xe3\\x81\\xbd\\xe3\\x81\\x8d\\xe7\\xbd\\x89\\x"
     "e8\\x84\\xbd\\xe9\\x80\\x83\\xe8\\x92\\x86\\xe7\\xb3\\x8f\\xe8\\x8d\\xb9\\xe5\\xaa\\x92"
     "\\xe9\\xa5\\x83\\xe8\\x8d\\x97\\xe5\\xa7\\x9b\\xe8\\x93\\xb1\\xe3\\x81\\xb7\\xe3\\x81\\x"
     "b4\\xe3\\x81\\xa0\\xe3\\x81\\x8e\\xe3\\x82\\x8c\\xe3\\x81\\xa3OK http://t.co/x7Qm2 \",\""
     "source\":\"<a href=\"https://mobile.twitter.com\" rel=\"nofollow\">Mobile Web (M2)</a>\""
     ",\"truncated\":false,\"in_reply_to_status_id\":null,\"in_reply_to_status_id_str\":null,"
     "\"in_reply_to_user_id\":null,\"in_reply_to_user_id_str\":null,\"in_reply_to_screen_name"
     "\":null,\"user\":{\"id\":int(1542252843,0x1.6fb3a4acp+30,1),\"id_str\":\"1542252843\",\""
     "name\":\"http://t.co/x7Qm2 \\xe3\\x82\\xa4\\xe3\\x82\\xa3\",\"screen_name\":\"user_52843"
     "\",\"location\":\"\\xe3\\x83\\x83\\xe3\\x82\\xb6\",\"description\":\"@ayu_0714 \\xe3\\x8"
     "2\\xae\\xe3\\x83\\x8c\\xe9\\xb8\\xb4\\xe8\\xac\\xbd\\xe6\\xa8\\x84\\xe5\\x96\\x88\\xe9\\"
     "x98\\x96\\xe9\\x91\\x8d\" \\xe3\\x83\\x83\\xe3\\x82\\xba\\xe3\\x82\\xbb\\xe3\\x83\\x8d\\"
     "xe3\\x83\\xa6\\xe3\\x83\\x8a\\xe3\\x83\\xa4\\xe3\\x82\\xaa\\xe3\\x83\\x98\\xe3\\x83\\x8e"
     "\\xe3\\x83\\xa9\\xe3\\x83\\x88\\xe3\\x82\\xbf\\xe3\\x81\\xba\\xe3\\x81\\xa1\\xe3\\x81\\x"
     "96\\xe3\\x81\\xab\\xe3\\x81\\x9a\\xe3\\x81\\x94\\xe3\\x81\\x872014 \\xe7\\xa2\\xa1\\xe6"
     "\\xba\\x94\\xe7\\xab\\x91\\xe8\\xad\\xa1\\xe9\\xb9\\x8a\\xe7\\xb4\\xb1\\xe8\\xa8\\xad\\x"
     "e8\\x88\\x8c\\xe5\\x9d\\x9a\\xe8\\xaf\\xa9\\xe9\\xba\\x8d\\xe5\\xa0\\xbd\\xe9\\xb2\\xb9"
     "\\xe3\\x83\\xa6\\xe3\\x83\\xac\\xe3\\x82\\xa5\\xe3\\x82\\xa6\\xe3\\x82\\xb4\\xe3\\x83\\x"
     "a5\\xe3\\x83\\x972014 \\xe3\\x81\\x8a\\xe3\\x81\\x90\\xe3\\x81\\xbc\\xe3\\x81\\x9a\\xe3"
     "\\x81\\x8e\\xe3\\x81\\x9f\\xe3\\x81\\x97\\xe3\\x81\\xa9\\xe3\\x81\\x97\\xe6\\x8e\\xaf\\x"
     "e8\\xa3\\x83\\xe8\\xa2\\x87\\xe8\\xac\\x82\\xe8\\x8e\\xb0\\xe8\\xa1\\xbd\\xe3\\x83\\xaf"
     "\\xe3\\x83\\x98\\xe3\\x83\\x9d\\xe3\\x83\\x80\\xe3\\x82\\xb4\\xe3\\x83\\xaa\\xe3\\x83\\x"
     "8d\\xe3\\x82\\xbd\\xe3\\x82\\xb4\\xe3\\x82\\xb4OK @ayu_0714 !! \\xe3\\x81\\xb4\\xe3\\x82"
     "\\x86\\xe3\\x82\\x83\\xe3\\x81\\xbf\\xe3\\x82\\x85\\xe3\\x83\\x80\\xe3\\x83\\xac\\xe3\\x"
     "82\\xb1\\xe3\\x83\\x8d\\xe3\\x82\\xb4\\xe3\\x83\\x83\\xe3\\x83\\x99\\xe3\\x83\\xa2\\xe3"
     "\\x83\\x9c\\xe3\\x83\\x8a\\xe3\\x83\\x95\\xe3\\x82\\xb8\\xe3\\x82\\xa5\\xe3\\x83\\xa1\\x"
     "e3\\x82\\xb3\\xe3\\x83\\xaa\\xe3\\x82\\xa1\\xe3\\x83\\x81\\xe3\\x83\\x9f\\xe3\\x82\\xa9"
     "\\xe7\\x92\\x9c\\xe8\\xae\\x94\\xe5\\x9c\\xad\\xe8\\xad\\x94\\xe8\\xa0\\x80\\xe6\\x85\\x"
     "ab\\xe9\\x82\\x8e2014 !! 2014 \\xe3\\x83\\xa2\\xe3\\x83\\xb2\\xe3\\x83\\x91\\xe3\\x82\\x"
     "a9\\xe3\\x83\\x8e\\xe3\\x83\\x80\\xe3\\x83\\x8f\\xe3\\x82\\xa8\\xe3\\x82\\xa9\\xe3\\x82"
     "\\xa2\\xe3\\x83\\xa8\\xe3\\x83\\xa1\\xe3\\x83\\x8f\\xe3\\x82\\xbf\\xe3\\x83\\x9a\\xe3\\x"
     "82\\xbe\\xe3\\x83\\x98\\xe6\\xb1\\x9b\\xe7\\xb8\\x94\\xe8\\x8b\\x9e\\xe7\\x98\\x92\\xe8"
     "\\x97\\xa4\\xe7\\xa1\\xbf\\xe3\\x83\\x91\\xe3\\x82\\xbf\\xe3\\x83\\x9e\\xe3\\x82\\xaf\\x"
     "e3\\x83\\x96\\xe3\\x83\\x82\\xe3\\x82\\xbf\\xe3\\x82\\xbd\\xe3\\x83\\x90#followme \\xe3"
     "\\x81\\x98\\xe3\\x82\\x91\\xe9\\x83\\xa5\\xe5\\x8b\\xa6\\xe8\\xbe\\xa1\\xe9\\x97\\x8b\\x"
     "e6\\xbf\\x88\\xe6\\x9a\\xaf\\xe5\\x96\\xb2\\xe3\\x82\\xbc\\xe3\\x83\\x91\\xe3\\x82\\xb7"
     "\\xe3\\x82\\xa7\\xe3\\x83\\x91\\xe3\\x82\\xb2\\xe3\\x82\\xbe\\xe3\\x83\\xa1\\xe3\\x83\\x"
     "93\\xe3\\x82\\xb4\\xe3\\x83\\x82\\xe3\\x83\\xa5\\xe3\\x82\\xb4\\xe3\\x82\\xb6\\xe3\\x83"
     "\\x97\\xe3\\x83\\x8e\\xe3\\x82\\xa6\\xe3\\x82\\xb8\\xe3\\x83\\x91OK #followme \\xe3\\x83"
     "\\xb0\\xe3\\x83\\x95\\xe3\\x83\\xa3\\xe3\\x83\\xaa\\xe3\\x83\\xb1\\xe3\\x81\\xac\\xe3\\x"
     "81\\xb6\\xe3\\x81\\x94\\xe6\\x96\\xa0\\xe7\\xa2\\x99\\xe6\\x8b\\xae\\xe7\\x90\\xac\\xe9"
     "\\x85\\xa6\\xe3\\x81\\x84\\xe3\\x81\\xb3#followme \\xe3\\x81\\x8c\\xe3\\x81\\x9f\\xe3\\x"
     "81\\xa2\\xe3\\x81\\xbf\\xe3\\x83\\xb0\\xe3\\x82\\xbf\\xe3\\x82\\xb5\\xe3\\x82\\xa2\\xe3"
     "\\x82\\xab\\xe3\\x82\\xaa\\xe3\\x83\\xa8\\xe3\\x82\\xa7\\xe3\\x82\\xb6\\xe3\\x82\\xbc\\x"
     "e3\\x82\\xbf\\xe3\\x83\\xa3\\xe3\\x83\\x9f\\xe5\\x84\\xb7\\xe7\\xb3\\xa3\\xe3\\x81\\xa3"
     "\\xe3\\x81\\x94\\xe3\\x81\\x90\\xe3\\x81\\xa0\\xe3\\x81\\x9f\\xe3\\x81\\x85\\xe3\\x82\\x"
     "8e\\xe3\\x81\\x89\\xe3\\x82\\x8a\\xe3\\x81\\x8a\\xe3\\x82\\x91\\xe3\\x83\\x99\\xe3\\x83"
     "\\x8f\\xe3\\x83\\xaf\\xe3\\x83\\x90\\xe3\\x83\\xa7\\xe3\\x83\\xa5\",\"url\":null,\"entit"
     "ies\":{\"description\":{\"urls\":[]}},\"protected\":false,\"followers_count\":int(2729,0"
     "x1.552p+11,1),\"friends_count\":int(1060,0x1.09p+10,1),\"listed_count\":int(3,0x1.8p+1,1"
     "),\"created_at\":\"Thu Jul 04 09:08:53 +0000 2013\",\"favourites_count\":int(9744,0x1.30"
     "8p+13,1),\"utc_offset\":null,\"time_zone\":null,\"geo_enabled\":true,\"verified\":false,"
     "\"statuses_count\":int(42510,0x1.4c1cp+15,1),\"lang\":\"ja\",\"contributors_enabled\":fa"
     "lse,\"is_translator\":false,\"is_translation_enabled\":false,\"profile_background_color"
     "\":\"333333\",\"profile_background_image_url\":\"http://abs.twimg.com/images/themes/them"
     "e1/bg.png\",\"profile_background_image_url_https\":\"https://abs.twimg.com/images/themes"
     "/theme1/bg.png\",\"profile_background_tile\":false,\"profile_image_url\":\"http://pbs.tw"
     "img.com/profile_images/1542252843/64116671_normal.jpeg\",\"profile_image_url_https\":\"h"
     "ttp://pbs.twimg.com/profile_images/1542252843/64116671_normal.jpeg\",\"profile_link_colo"
     "r\":\"FFFFFF\",\"profile_sidebar_border_color\":\"0084B4\",\"profile_sidebar_fill_color"
     "\":\"0084B4\",\"profile_text_color\":\"FFFFFF\",\"profile_use_background_image\":true,\""
     "default_profile\":true,\"default_profile_image\":false,\"following\":false,\"follow_requ"
     "est_sent\":false,\"notifications\":false},\"geo\":null,\"coordinates\":null,\"place\":nu"
     "ll,\"contributors\":null,\"retweet_count\":int(58,0x1.dp+5,1),\"favorite_count\":int(86,"
     "0x1.58p+6,1),\"entities\":{\"hashtags\":[],\"symbols\":[],\"urls\":[],\"user_mentions\":"
     "[]},\"favorited\":false,\"retweeted\":false,\"lang\":\"ja\"}",
     "{\"metadata\":{\"result_type\":\"recent\",\"iso_language_code\":\"ja\"},\"created_at\":"
     "\"Sun Aug 31 00:29:15 +0000 2014\",\"id\":505874924095815681,\"id_str\":\"50587492409581"
     "5681\",\"text\":\"\343\203\236\343\202\275\343\203\245\346\214\202\347\216\224\350\272"
     "\200\350\205\217\345\255\242\346\205\260\345\250\211w http://t.co/x7Qm2 \\n \347\267\255"
     "\350\215\263\351\245\201\347\251\215\347\231\232\347\224\261\346\201\215\343\202\212\343"
     "\201\270\343\202\201\343\201\236\343\201\266\343\201\276\343\202\277\343\203\245\343\202"
     "\261\345\246\232\345\203\214\351\267\206\347\241\263\344\275\261OK \\n \351\237\272\351"
     "\236\223\345\221\246\351\245\254\350\265\213http://t.co/x7Qm2 \351\252\216\347\274\211"
     "\346\245\213\345\250\230\347\255\232\347\262\251\351\236\261\347\211\223\350\235\210\347"
     "\277\206\350\230\253\347\205\222\351\203\210!! \343\202\201\343\201\270\343\201\233\343"
     "\201\262\343\203\261\343\203\230\343\202\242\\\" \350\216\225\351\270\221\351\267\253"
     "\350\202\252\345\244\240\346\266\226\343\201\240\343\202\203\343\201\267\343\201\277\343"
     "\201\275\343\201\215\347\275\211\350\204\275\351\200\203\350\222\206\347\263\217\350\215"
     "\271\345\252\222\351\245\203\350\215\227\345\247\233\350\223\261\343\201\267\343\201\264"
     "\343\201\240\343\201\216\343\202\214\343\201\243OK http://t.co/x7Qm2 \",\"source\":\"<a "
     "href=\\\"https://mobile.twitter.com\\\" rel=\\\"nofollow\\\">Mobile Web (M2)</a>\",\"tru"
     "ncated\":false,\"in_reply_to_status_id\":null,\"in_reply_to_status_id_str\":null,\"in_re"
     "ply_to_user_id\":null,\"in_reply_to_user_id_str\":null,\"in_reply_to_screen_name\":null,"
     "\"user\":{\"id\":1542252843,\"id_str\":\"1542252843\",\"name\":\"http://t.co/x7Qm2 \343"
     "\202\244\343\202\243\",\"screen_name\":\"user_52843\",\"location\":\"\343\203\203\343"
     "\202\266\",\"description\":\"@ayu_0714 \343\202\256\343\203\214\351\270\264\350\254\275"
     "\346\250\204\345\226\210\351\230\226\351\221\215\\\" \343\203\203\343\202\272\343\202"
     "\273\343\203\215\343\203\246\343\203\212\343\203\244\343\202\252\343\203\230\343\203\216"
     "\343\203\251\343\203\210\343\202\277\343\201\272\343\201\241\343\201\226\343\201\253\343"
     "\201\232\343\201\224\343\201\2072014 \347\242\241\346\272\224\347\253\221\350\255\241"
     "\351\271\212\347\264\261\350\250\255\350\210\214\345\235\232\350\257\251\351\272\215\345"
     "\240\275\351\262\271\343\203\246\343\203\254\343\202\245\343\202\246\343\202\264\343\203"
     "\245\343\203\2272014 \343\201\212\343\201\220\343\201\274\343\201\232\343\201\216\343"
     "\201\237\343\201\227\343\201\251\343\201\227\346\216\257\350\243\203\350\242\207\350\254"
     "\202\350\216\260\350\241\275\343\203\257\343\203\230\343\203\235\343\203\200\343\202\264"
     "\343\203\252\343\203\215\343\202\275\343\202\264\343\202\264OK @ayu_0714 !! \343\201\264"
     "\343\202\206\343\202\203\343\201\277\343\202\205\343\203\200\343\203\254\343\202\261\343"
     "\203\215\343\202\264\343\203\203\343\203\231\343\203\242\343\203\234\343\203\212\343\203"
     "\225\343\202\270\343\202\245\343\203\241\343\202\263\343\203\252\343\202\241\343\203\201"
     "\343\203\237\343\202\251\347\222\234\350\256\224\345\234\255\350\255\224\350\240\200\346"
     "\205\253\351\202\2162014 !! 2014 \343\203\242\343\203\262\343\203\221\343\202\251\343"
     "\203\216\343\203\200\343\203\217\343\202\250\343\202\251\343\202\242\343\203\250\343\203"
     "\241\343\203\217\343\202\277\343\203\232\343\202\276\343\203\230\346\261\233\347\270\224"
     "\350\213\236\347\230\222\350\227\244\347\241\277\343\203\221\343\202\277\343\203\236\343"
     "\202\257\343\203\226\343\203\202\343\202\277\343\202\275\343\203\220#followme \343\201"
     "\230\343\202\221\351\203\245\345\213\246\350\276\241\351\227\213\346\277\210\346\232\257"
     "\345\226\262\343\202\274\343\203\221\343\202\267\343\202\247\343\203\221\343\202\262\343"
     "\202\276\343\203\241\343\203\223\343\202\264\343\203\202\343\203\245\343\202\264\343\202"
     "\266\343\203\227\343\203\216\343\202\246\343\202\270\343\203\221OK #followme \343\203"
     "\260\343\203\225\343\203\243\343\203\252\343\203\261\343\201\254\343\201\266\343\201\224"
     "\346\226\240\347\242\231\346\213\256\347\220\254\351\205\246\343\201\204\343\201\263#fol"
     "lowme \343\201\214\343\201\237\343\201\242\343\201\277\343\203\260\343\202\277\343\202"
     "\265\343\202\242\343\202\253\343\202\252\343\203\250\343\202\247\343\202\266\343\202\274"
     "\343\202\277\343\203\243\343\203\237\345\204\267\347\263\243\343\201\243\343\201\224\343"
     "\201\220\343\201\240\343\201\237\343\201\205\343\202\216\343\201\211\343\202\212\343\201"
     "\212\343\202\221\343\203\231\343\203\217\343\203\257\343\203\220\343\203\247\343\203\245"
     "\",\"url\":null,\"entities\":{\"description\":{\"urls\":[]}},\"protected\":false,\"follo"
     "wers_count\":2729,\"friends_count\":1060,\"listed_count\":3,\"created_at\":\"Thu Jul 04 "
     "09:08:53 +0000 2013\",\"favourites_count\":9744,\"utc_offset\":null,\"time_zone\":null,"
     "\"geo_enabled\":true,\"verified\":false,\"statuses_count\":42510,\"lang\":\"ja\",\"contr"
     "ibutors_enabled\":false,\"is_translator\":false,\"is_translation_enabled\":false,\"profi"
     "le_background_color\":\"333333\",\"profile_background_image_url\":\"http://abs.twimg.com"
     "/images/themes/theme1/bg.png\",\"profile_background_image_url_https\":\"https://abs.twim"
     "g.com/images/themes/theme1/bg.png\",\"profile_background_tile\":false,\"profile_image_ur"
     "l\":\"http://pbs.twimg.com/profile_images/1542252843/64116671_normal.jpeg\",\"profile_im"
     "age_url_https\":\"http://pbs.twimg.com/profile_images/1542252843/64116671_normal.jpeg\","
     "\"profile_link_color\":\"FFFFFF\",\"profile_sidebar_border_color\":\"0084B4\",\"profile_"
     "sidebar_fill_color\":\"0084B4\",\"profile_text_color\":\"FFFFFF\",\"profile_use_backgrou"
     "nd_image\":true,\"default_profile\":true,\"default_profile_image\":false,\"following\":f"
     "alse,\"follow_request_sent\":false,\"notifications\":false},\"geo\":null,\"coordinates\""
     ":null,\"place\":null,\"contributors\":null,\"retweet_count\":58,\"favorite_count\":86,\""
     "entities\":{\"hashtags\":[],\"symbols\":[],\"urls\":[],\"user_mentions\":[]},\"favorited"
     "\":false,\"retweeted\":false,\"lang\":\"ja\"}"},
    {"canada_like_ring",
     "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"na"
     "me\":\"Canada\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[-65.6048169999999"
     "97,43.415412000000003],[-65.607927000000004,43.420242000000002],[-65.602591000000004,43."
     "417068],[-65.612418000000005,43.415719000000003],[-65.604111000000003,43.424118],[-65.60"
     "8928000000006,43.430835999999999]]]}}]}",
     "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"na"
     "me\":\"Canada\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[double(1844674407"
     "3709551551,-0x1.066b5525cc427p+6,-1),double(43,0x1.5b52c386d2ed8p+5,1)],[double(18446744"
     "073709551551,-0x1.066e846a5d6bfp+6,-1),double(43,0x1.5b5ca7d6733ecp+5,1)],[double(184467"
     "44073709551551,-0x1.06690d9d7774bp+6,-1),double(43,0x1.5b5627bf61aa4p+5,1)],[double(1844"
     "6744073709551551,-0x1.06731db445ed6p+6,-1),double(43,0x1.5b53647baa9b5p+5,1)],[double(18"
     "446744073709551551,-0x1.066a9c12f09d9p+6,-1),double(43,0x1.5b6497fa5d28dp+5,1)],[double("
     "18446744073709551551,-0x1.066f8ad25679ap+6,-1),double(43,0x1.5b725a250f841p+5,1)]]]}}]}",
     "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"na"
     "me\":\"Canada\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[-65.604817,43.415"
     "412],[-65.607927,43.420242],[-65.602591,43.417068],[-65.612418,43.415719],[-65.604111,43"
     ".424118],[-65.608928,43.430836]]]}}]}"},
    {"seed_array",
     "[1,2.5,1e999,0e999,\"\\uD83D\\u0041\",\"\\u41\",{\"a\":{\"a\":[[[]]]}}]",
     "[int(1,0x1p+0,1),double(2,0x1.4p+1,1),double(9223372036854775808,inf,1),double(922337203"
     "6854775808,-nan,1),\"\",\"\",{\"a\":{\"a\":[[[]]]}}]",
     "[1,2.500000,null,null,\"\",\"\",{\"a\":{\"a\":[[[]]]}}]"},
    {"seed_case_keys",
     "{\"ID\":1,\"id\":2,\"Id\":\"x\"}",
     "{\"ID\":int(1,0x1p+0,1),\"id\":int(2,0x1p+1,1),\"Id\":\"x\"}",
     nullptr},
    {"seed_object",
     "{\"msg_id\":18446744073709551615,\"n\":-9223372036854775808,\"d\":-2.5e-3,\"s\":\"a\\\""
     "\\u00e9\\ud83d\\ude00\\n\",\"a\":[true,false,null,[],{}]}",
     "{\"msg_id\":int(18446744073709551615,-0x1p+0,1),\"n\":int(9223372036854775808,-0x1p+63,-"
     "1),\"d\":double(0,-0x1.47ae147ae147bp-9,-1),\"s\":\"a\"\\xc3\\xa9\\xf0\\x9f\\x98\\x80\\x"
     "0a\",\"a\":[true,false,null,[],{}]}",
     "{\"msg_id\":18446744073709551615,\"n\":-9223372036854775808,\"d\":-0.002500,\"s\":\"a\\"
     "\"\303\251\360\237\230\200\\n\",\"a\":[true,false,null,[],{}]}"},
    {"seed_trailing_backslash",
     "\"unterminated \\",
     "\"unterminated \"",
     "\"unterminated \""},
  };
  // The reference stays valid because the table is static. Two roundings meet in the doubles row:
  // the node's integer is cut, while the printer rounds to six decimals, so 999999999.9999995
  // holds 999999999 and prints as 1000000000.000000. Halfway cases go to the even digit: 0.0078125
  // prints as 0.007812 and 0.0234375 as 0.023438. A double too large for int64_t, such as 1e19,
  // shows 9223372036854775808 in first place, which is INT64_MIN read as unsigned. It still prints
  // its digits, whereas the infinity from 1e999 prints as null.
  return cases;
}

// One parse per row feeds both checks, so the printed text is tested on the very tree that was
// described. When the description differs as well, look at the parser first, since the printed
// text may differ as a mere consequence. When the printed text differs alone, the printer is the
// place to look.
TEST(JsonRecorded, TreesAndPrintedTextsStayAsRecorded) {
  // Rows do not depend on their order: a parse that succeeds clears the error position, and one
  // that fails sets a new one. The reference avoids copying the long texts.
  for (const Recorded& c : recorded()) {
    // Named, and kept for the whole round, because json_error_pos points into this buffer and the
    // offset below is measured from its start. A temporary inside the call to json_parse would be
    // gone by then.
    ExactText text(c.text);
    // The tree belongs to this round and is rebuilt for the next, so nothing that describe or
    // print does can reach a later row.
    Tree root(json_parse(text.get()));
    // No field says whether a row should parse; the outcome picks the form that is compared. A
    // text that fails unexpectedly is compared as "fails at N" with a recorded tree, and one that
    // parses unexpectedly has its description compared with a recorded "fails at N". Both show up
    // as a mismatch, so neither direction slips through.
    if (!root) {
      // A failure must leave a position, and the next line subtracts from it, so a null has to
      // stop here. ASSERT ends the whole test, which means that the rows after this one are not
      // tried.
      ASSERT_NE(json_error_pos, nullptr) << c.name;
      // For "[1,]" the position is the closing bracket, three bytes from the start, which gives
      // "fails at 3". For the empty text it is the end mark itself, at offset 0.
      EXPECT_EQ("fails at " + std::to_string(json_error_pos - text.get()), c.tree) << c.name;
      // Without a root there is nothing to describe or print, so the two checks below are left out
      // for this row.
      continue;
    }
    // EXPECT rather than ASSERT, so the printed text is still compared when the tree differs, and
    // the two results can be seen side by side. Member order and repeated keys count too: the row
    // seed_case_keys keeps "ID", "id" and "Id" as three members, although a lookup would treat
    // them as one key.
    EXPECT_EQ(describe(root.get()), c.tree) << c.name;
    // The null test comes first because a std::string must not be made from a null pointer. With
    // null the print has to give back the source byte for byte. Strings are compared by content
    // and length, so an extra or missing byte at the end is caught as well.
    EXPECT_EQ(print(root.get()), c.printed != nullptr ? std::string(c.printed) : c.text) << c.name;
  }
}

}  // namespace
}  // namespace jsondoc
