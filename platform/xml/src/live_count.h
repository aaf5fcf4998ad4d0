// The count of XML objects alive in the process, for tests that prove nothing leaks.
// Internal to qirra_xml.
//
// Every document, node and list object holds one LiveToken; the count is shared by all
// threads, since different documents may live on different threads.
#pragma once

namespace qirra::xml {

class LiveToken {
 public:
  LiveToken() noexcept;
  ~LiveToken();
  LiveToken(const LiveToken&) = delete;
  LiveToken& operator=(const LiveToken&) = delete;
};

}  // namespace qirra::xml
