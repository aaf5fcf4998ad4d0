/*
 * Keeps a report pointer for each thread; a scope sets it and puts the earlier one back when it
 * ends, so scopes nest.
 */
#include "qirra/registration_report.h"

namespace {
thread_local AfxRegistrationReport* t_report = nullptr;
}  // namespace

AfxRegistrationReport* AfxThreadRegistrationReport() noexcept { return t_report; }

AfxRegistrationReportScope::AfxRegistrationReportScope(AfxRegistrationReport* report) noexcept
    : previous_(t_report) {
  t_report = report;
}

AfxRegistrationReportScope::~AfxRegistrationReportScope() { t_report = previous_; }
