// JsonDocument: the object through which the notification client reads and writes JSON. One
// object wraps one tree: a tree it parsed or built and owns, or a node of another object's
// tree that it borrows. Child objects handed out by operator[] are cached and owned by the
// object that handed them out.
//
// Thread safety: none inside; an object, its tree and its child objects are used by one
// thread at a time.
#ifndef TARVIK_JSON_JSON_DOCUMENT_H
#define TARVIK_JSON_JSON_DOCUMENT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "json/json_node.h"

namespace jsondoc {

class JsonDocument {
 public:
  // An empty object.
  JsonDocument();
  // An object on which Parse(text) has run; a failure leaves it empty with the error text set.
  explicit JsonDocument(const std::string& text);
  // An object that borrows node (null gives an empty object); it never frees the node.
  // REQUIRES: node outlives this object.
  explicit JsonDocument(JsonNode* node);
  virtual ~JsonDocument();

  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;
  JsonDocument(JsonDocument&&) = delete;
  JsonDocument& operator=(JsonDocument&&) = delete;

  // Replaces whatever the object held by the tree of text (up to its first NUL). True when it
  // parsed; false leaves the object empty and sets the error text. Child objects handed out
  // before are deleted; text may be the error text of this object or of one of them.
  bool Parse(const std::string& text);

  // Empties the object: frees an owned tree, forgets a borrowed node and deletes every child
  // object. The error text stays.
  void Clear();

  // The compact JSON text of the focus; empty for an empty object or a failed print.
  std::string ToString() const;

  // The member for key (case-insensitive) of an object focus as a number: an integer's 64
  // bits, a double truncated toward zero (-2^63 outside the range). False, with out left
  // alone, when the focus is no object, the member is missing or holds no number.
  bool Get(const std::string& key, int64_t& out) const;
  // As above, with an integer's low 32 bits and a double truncated to 32 bits (-2^31 outside).
  bool Get(const std::string& key, int32_t& out) const;
  // The text of a string member for key; false, with out left alone, for any other member.
  bool Get(const std::string& key, std::string& out) const;

  // Replaces the first member matching key (case-insensitive) of an object focus by an
  // integer that prints signed, under key as spelled here. True when such a member exists
  // afterwards; a missing key adds nothing. Child objects over the replaced member are
  // deleted.
  bool Replace(const std::string& key, int64_t value);

  // The number of elements of an array focus; 0 for any other focus and for an empty object.
  int32_t GetArraySize() const;

  // The child object over the first member matching key (case-insensitive), or an empty one
  // when there is none; cached under key as asked, owned by this object and valid until it
  // is cleared, parsed again or destroyed, or the member is replaced.
  JsonDocument& operator[](const std::string& key);
  // The child object over the element at index of an array focus, or an empty one; cached,
  // owned by this object and valid until it is cleared, parsed again or destroyed, or an
  // element at or before index is deleted.
  JsonDocument& operator[](uint32_t index);

  // Appends a string member to an object focus; an empty object becomes an owned object
  // first. Refused, with the error text set, when the focus is no object or a member
  // matching key (case-insensitive) exists. True when the member was added.
  bool Add(const std::string& key, const std::string& value);

  // The next member key of an object focus: every key in order, then false once, after
  // which the iteration starts over. An array, literal, number or text focus gives false.
  bool NextKey(std::string& key);

  // Removes the element at index of an array focus and deletes the child objects at and
  // after that index. Sets the error text when the object is empty or no array. True when an
  // element was removed. REQUIRES: index >= 0.
  bool Delete(int32_t index);

  // The text of the last error; empty until the first one.
  const std::string& ErrorText() const { return error_text; }

 private:
  JsonNode* focus() const { return owned_root != nullptr ? owned_root : borrowed_node; }
  bool focus_is(int32_t kind) const;
  // Whether text is the error text of this object or of a child object below it.
  bool holds_text(const std::string& text) const;

  JsonNode* owned_root = nullptr;
  JsonNode* borrowed_node = nullptr;
  JsonNode* key_cursor = nullptr;
  std::string error_text;
  std::map<uint32_t, std::unique_ptr<JsonDocument>> index_cache;
  std::map<std::string, std::unique_ptr<JsonDocument>> key_cache;
};

}  // namespace jsondoc

#endif
