// The functions of the C interface (zandrik_c.h). Each is one CCall around the library's own
// operations (the checks, the permission cache object, the catalogue import), never around the
// nine functions, and lets nothing be thrown across.
#include <cstdint>
#include <new>
#include <string>

#include "c_api/c_call.h"
#include "catalogue/catalogue_import.h"
#include "checks/one_shot_check.h"
#include "checks/zandrik_obj.h"
#include "qirra/module.h"
#include "qirra/os.h"
#include "zandrik_c.h"

using zandrik::c_api::CCall;
using zandrik::c_api::Guard;
using zandrik::c_api::TakeText;
using zandrik::c_api::TextForm;

// The checker: the permission cache object, and what its last binding could not tell, which
// each check answers until the next binding.
struct zandrik_checker {
  CZandrikObj object;
  std::int32_t bindFailure = ZANDRIK_E_NOT_BOUND;
  std::string bindReason = "the checker is not bound to a user (zandrik_checker_bind)";
};

namespace {

// The module file name that makes `folder` the application directory of this thread.
constexpr char kModuleName[] = "zandrik_c";

// The code that the call noted (after a text that could not be taken).
std::int32_t LastFailure() noexcept { return zandrik::LastFailureCode(); }

std::int32_t Register(const char* appDir, TextForm form) {
  CCall call;
  return Guard([&]() -> std::int32_t {
    CString folder;
    if (!TakeText(appDir, form, "application folder", folder)) return LastFailure();
    if (folder.IsEmpty()) return CCall::Fail(ZANDRIK_E_ARGUMENT, "the application folder is empty");
    std::string module = qirra::os::WithTrailingSeparator(folder.View()) + kModuleName;
    AfxModuleFileNameScope moduleScope(module.c_str());
    zandrik::RegistrationResult result = zandrik::ImportCatalogue();
    if (result.ran && !result.failed) return call.Answer(1);
    if (zandrik::LastFailureCode() < 0) return zandrik::LastFailureCode();
    // A run that did not start and noted no failure: permissions are not enforced (kind 3).
    if (!result.ran) return 0;
    return CCall::Fail(ZANDRIK_E_WRITE, "registration stopped at a failed write");
  });
}

std::int32_t Check(std::int32_t userId, const char* plugin, const char* menuId, TextForm form) {
  CCall call;
  return Guard([&]() -> std::int32_t {
    CString pluginText;
    CString menuText;
    if (!TakeText(plugin, form, "plug-in name", pluginText) ||
        !TakeText(menuId, form, "menu ID", menuText))
      return LastFailure();
    return call.Answer(zandrik::CheckOnce(userId, std::move(pluginText), std::move(menuText)));
  });
}

std::int32_t CheckerCheck(zandrik_checker* checker, const char* plugin, std::int32_t menuId,
                          TextForm form) {
  CCall call;
  return Guard([&]() -> std::int32_t {
    if (checker == nullptr) return CCall::Fail(ZANDRIK_E_ARGUMENT, "the checker is null");
    if (checker->bindFailure < 0) return CCall::Fail(checker->bindFailure, checker->bindReason);
    CString pluginText;
    if (!TakeText(plugin, form, "plug-in name", pluginText)) return LastFailure();
    return call.Answer(checker->object.IsFunExist(pluginText, menuId));
  });
}

}  // namespace

extern "C" {

int32_t ZANDRIK_C_CALL zandrik_register(const char* app_dir) {
  return Register(app_dir, TextForm::kUtf8);
}

int32_t ZANDRIK_C_CALL zandrik_registerA(const char* app_dir) {
  return Register(app_dir, TextForm::kCp936);
}

int32_t ZANDRIK_C_CALL zandrik_check(int32_t user_id, const char* plugin, const char* menu_id) {
  return Check(user_id, plugin, menu_id, TextForm::kUtf8);
}

int32_t ZANDRIK_C_CALL zandrik_checkA(int32_t user_id, const char* plugin, const char* menu_id) {
  return Check(user_id, plugin, menu_id, TextForm::kCp936);
}

zandrik_checker* ZANDRIK_C_CALL zandrik_checker_create(void) {
  CCall call;
  zandrik_checker* made = nullptr;
  Guard([&]() -> std::int32_t {
    made = new zandrik_checker();
    return 0;
  });
  return made;
}

int32_t ZANDRIK_C_CALL zandrik_checker_bind(zandrik_checker* checker, int32_t user_id) {
  CCall call;
  return Guard([&]() -> std::int32_t {
    if (checker == nullptr) return CCall::Fail(ZANDRIK_E_ARGUMENT, "the checker is null");
    checker->bindFailure = ZANDRIK_E_NOT_BOUND;
    int answer = checker->object.InitObj(user_id);
    std::int32_t told = call.Answer(answer);
    checker->bindFailure = told < 0 ? told : 0;
    checker->bindReason = told < 0 ? zandrik::LastFailureReason() : "";
    return told;
  });
}

int32_t ZANDRIK_C_CALL zandrik_checker_check(zandrik_checker* checker, const char* plugin,
                                             int32_t menu_id) {
  return CheckerCheck(checker, plugin, menu_id, TextForm::kUtf8);
}

int32_t ZANDRIK_C_CALL zandrik_checker_checkA(zandrik_checker* checker, const char* plugin,
                                              int32_t menu_id) {
  return CheckerCheck(checker, plugin, menu_id, TextForm::kCp936);
}

void ZANDRIK_C_CALL zandrik_checker_free(zandrik_checker* checker) {
  CCall call;
  Guard([&]() -> std::int32_t {
    delete checker;
    return 0;
  });
}

int32_t ZANDRIK_C_CALL zandrik_last_failure(void) { return zandrik::LastFailureCode(); }

const char* ZANDRIK_C_CALL zandrik_last_failure_reason(void) {
  return zandrik::LastFailureReason();
}

}  // extern "C"
