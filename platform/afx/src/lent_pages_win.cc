// Lent pages on Windows: none; callers copy.
#include "qirra/lent_pages.h"

#include <utility>

namespace qirra {

LentPages::Loan::Loan(Loan&& other) noexcept : data_(other.data_), mapped_(other.mapped_) {
  other.data_ = nullptr;
}

// Swapping hands this loan's old fields to `other` and leaves a self-assignment without effect.
LentPages::Loan& LentPages::Loan::operator=(Loan&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(mapped_, other.mapped_);
  return *this;
}

LentPages::Loan::~Loan() = default;

// Null whatever the arguments, so a caller must test the result before it calls Lend.
std::unique_ptr<LentPages> LentPages::Make(const void*, std::size_t) { return nullptr; }

LentPages::~LentPages() = default;

LentPages::Loan LentPages::Lend() const noexcept { return Loan(); }

}  // namespace qirra
