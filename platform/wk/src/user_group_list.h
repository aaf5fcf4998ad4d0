// A user's groups as read once: the records in code order with their groups' ids, shared
// read-only by the thread's memo (user_group_memo.h) and the handles that hand it out, and
// the numbers that its groups grant by a caller's rule, worked out at the first question and
// kept with it. Nothing changes it once made, so any thread may read it.
//
// A list of many records is lent as pages (qirra/lent_pages.h) where the system has them, so
// that each handle hands out a private copy of it without copying it; the pages are made at
// the first loan (a list made anew after each commit is never lent: the handle that read it
// hands out its own copy), and then hold the records instead of the list's memory. A smaller one
// holds its records through a RecordPool: a record of the same bytes as one that another list
// holds is held once (users in turn mostly share their groups), so that a thread keeps the
// lists of many users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qirra/lent_pages.h"
#include "qirra/wk.h"
#include "qirra/wk_grants.h"

namespace qirra::wk {

class UserGroupList {
 public:
  // From this many bytes of records on, a list is held as lent pages (each caller gets a view);
  // a smaller one is handed out as a copy.
  static constexpr std::size_t kLentFromBytes = std::size_t{256} << 10;

  // Records held once for all the lists that hold them; the pool's owner (one thread) counts
  // which of its records some list holds, and may drop the others. The records that one call
  // makes stand side by side in one block, so that a list whose records were made together is
  // copied out in one piece.
  class RecordPool {
   public:
    using Record = std::shared_ptr<const GroupInfo>;
    // For each of `records`, the pool's record of its bytes, made now if there is none; one
    // more list holds each.
    std::vector<Record> Hold(const std::vector<GroupInfo>& records);
    // One list fewer holds `record`, which Hold gave.
    void Release(const Record& record);
    // The bytes of the blocks of which the pool holds a record, and what it spends on each
    // record it holds.
    std::size_t bytes() const noexcept { return bytes_; }

   private:
    struct Block {
      std::unique_ptr<GroupInfo[]> records;
      std::size_t bytes;
      std::size_t held;  // its records that the pool holds
    };
    struct Entry {
      Record record;
      std::size_t lists;
      std::shared_ptr<Block> block;
    };
    Entry* Find(std::size_t hash, const GroupInfo& record);
    static std::size_t HashOf(const GroupInfo& record) noexcept;
    std::unordered_multimap<std::size_t, Entry> entries_;
    std::size_t bytes_ = 0;
  };
  // What the pool spends on a record besides its block.
  static constexpr std::size_t kPooledEntryBytes = 96;

  // `ids` has one id for each record, or none. Without `pool`, or from kLentFromBytes on, the
  // list holds its records in memory of its own (until its first loan).
  UserGroupList(const std::vector<GroupInfo>& records, const std::vector<std::int64_t>& ids,
                RecordPool* pool = nullptr);
  // Its records' part of the pool's bytes ends with ReleaseFrom.
  void ReleaseFrom(RecordPool& pool) const;

  std::size_t size() const noexcept { return size_; }
  // The record at `i` (below size()).
  GroupInfo operator[](std::size_t i) const noexcept;
  // Every record, in order, into `out` (replacing what it held).
  void CopyTo(std::vector<GroupInfo>* out) const;
  // One id for each record, or none.
  const std::vector<std::int64_t>& ids() const noexcept { return ids_; }
  // A private view of the records, as lent pages made at the first loan; empty for a list of
  // fewer than kLentFromBytes, or where the system lends no pages (the caller then copies).
  // Called on the thread whose memo keeps the list, as operator[] and CopyTo are; Grants may
  // be asked on any.
  LentPages::Loan Lend() const;
  // The bytes that the list holds of its own, its numbers counted (records in a pool not).
  std::size_t bytes() const noexcept;

  // Whether some record's number by `rule` is `number`. The numbers are worked out with the
  // first rule asked; another rule is answered by reading the records.
  bool Grants(NumberRule rule, std::int32_t number) const;

 private:
  const GroupInfo& At(std::size_t i) const noexcept {
    return data_ != nullptr ? data_[i] : *pooled_[i];
  }

  // Guards the move of the records from own_ to pages_ (at the first loan) against Grants.
  mutable std::mutex mutex_;
  mutable std::unique_ptr<LentPages> pages_;
  mutable std::vector<GroupInfo> own_;
  mutable const GroupInfo* data_ = nullptr;  // pages_'s or own_'s records; null: pooled_ holds them
  std::vector<RecordPool::Record> pooled_;
  std::size_t size_ = 0;
  std::vector<std::int64_t> ids_;

  mutable NumberRule rule_ = nullptr;
  mutable std::vector<std::int32_t> numbers_;  // sorted, those of rule_
};

}  // namespace qirra::wk
