// Lent pages on Linux: the bytes in an anonymous memory file, read through a shared view; each
// loan is a private mapping of the file, whose pages the kernel copies only when written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "file_descriptor.h"
#include "qirra/lent_pages.h"

namespace qirra {

namespace {

std::size_t WholePages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

LentPages::Loan::Loan(Loan&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

LentPages::Loan& LentPages::Loan::operator=(Loan&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(mapped_, other.mapped_);
  return *this;
}

LentPages::Loan::~Loan() {
  if (data_ != nullptr) munmap(data_, mapped_);
}

std::unique_ptr<LentPages> LentPages::Make(const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t mapped = WholePages(size);
  FileDescriptor file(memfd_create("qirra-lent", MFD_CLOEXEC));
  if (file.get() < 0 || ftruncate(file.get(), static_cast<off_t>(mapped)) != 0) return nullptr;
  void* view = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (view == MAP_FAILED) return nullptr;
  std::memcpy(view, bytes, size);
  // Read only from now on: a loan sees the file's pages until it writes its own.
  mprotect(view, mapped, PROT_READ);
  std::unique_ptr<LentPages> pages(new (std::nothrow) LentPages(-1, view, size, mapped));
  if (pages == nullptr) {
    munmap(view, mapped);
    return nullptr;
  }
  pages->handle_ = dup(file.get());
  if (pages->handle_ < 0) return nullptr;
  return pages;
}

LentPages::~LentPages() {
  munmap(data_, mapped_);
  if (handle_ >= 0) close(handle_);
}

LentPages::Loan LentPages::Lend() const noexcept {
  void* view = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE, handle_, 0);
  if (view == MAP_FAILED) return Loan();
  return Loan(view, mapped_);
}

}  // namespace qirra
