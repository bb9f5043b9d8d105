// The message table as older versions of the library made it, before the columns
// ad_position_str and pid: tests build such databases to check the migration and the
// reading of older rows.
#ifndef TARVIK_TESTS_SUPPORT_OLDER_SCHEMA_H
#define TARVIK_TESTS_SUPPORT_OLDER_SCHEMA_H

namespace tarvik_test {

constexpr const char kOlderNotificationTable[] =
    "CREATE TABLE T_NOTIFICATION (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,nid TEXT,msg_class "
    "TEXT,create_time INTEGER,expire_time INTEGER,received_time INTEGER,title TEXT,remark TEXT,icon_url "
    "TEXT,h5_url TEXT,jump TEXT,box INTEGER,pop_type INTEGER,show_frequency INTEGER,frequency "
    "INTEGER,sticky INTEGER,sticky_expire INTEGER,msg_type TEXT,ad_position_id INTEGER,ext TEXT,devid "
    "TEXT,zvid INTEGER,is_read INTEGER,reserved_text TEXT,reserved_int INTEGER);";

}  // namespace tarvik_test

#endif
