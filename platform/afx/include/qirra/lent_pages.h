// Bytes written once and then lent, many times, as private copies that cost no copying: each
// loan is a writable view of the same pages in which what its holder writes stays its own
// (copy on write), so a loan never changes the original nor another loan. What a loan holds
// is what the original held when it was made; the original is never written after it.
//
// Where the system offers no such views (Windows here), Make gives null and the caller copies.
// A loan outlives the original safely. Any thread may lend and drop loans.
#pragma once

#include <cstddef>
#include <memory>

#include "qirra/types.h"

namespace qirra {

class QIRRA_AFX_API LentPages {
 public:
  // A writable private view of the pages; empty (data() null) when the view could not be made.
  class QIRRA_AFX_API Loan {
   public:
    Loan() = default;
    Loan(Loan&& other) noexcept;
    Loan& operator=(Loan&& other) noexcept;
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    ~Loan();
    void* data() const noexcept { return data_; }

   private:
    friend class LentPages;
    Loan(void* data, std::size_t mapped) noexcept : data_(data), mapped_(mapped) {}
    void* data_ = nullptr;
    std::size_t mapped_ = 0;
  };

  // Pages holding a copy of the `size` bytes at `bytes` (size above 0); null when the system
  // cannot lend views or memory ran out.
  static std::unique_ptr<LentPages> Make(const void* bytes, std::size_t size);
  ~LentPages();
  LentPages(const LentPages&) = delete;
  LentPages& operator=(const LentPages&) = delete;

  // The original, for reading.
  const void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  Loan Lend() const noexcept;

 private:
  LentPages(int handle, void* data, std::size_t size, std::size_t mapped) noexcept
      : handle_(handle), data_(data), size_(size), mapped_(mapped) {}
  int handle_;
  void* data_;
  std::size_t size_;
  std::size_t mapped_;
};

}  // namespace qirra
