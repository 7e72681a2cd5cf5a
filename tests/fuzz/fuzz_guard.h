// The errors a fuzz step may end with: the engine's clear answers to damaged input.
#pragma once

#include "dbf/base/assertion.h"
#include "dbf/base/errors.h"
#include "dbf/expr/expr_errors.h"
#include "dbf/recordset/db_errors.h"
#include "platform/stream.h"

namespace fuzz {

template <class Step>
bool Guarded(Step step) {
  try {
    step();
    return true;
  } catch (const dbf::EDbfError&) {
  } catch (const dbf::EFileNotFound&) {
  } catch (const dbf::EDatabaseError&) {
  } catch (const dbf::EConvertError&) {
  } catch (const dbf::EAbort&) {
  } catch (const dbf::EParserException&) {
  } catch (const platform::EFOpenError&) {
  } catch (const platform::EStreamError&) {
  }
  return false;
}

}  // namespace fuzz
