// What each submodule holds, in the order module assembly adds it. Every submodule's bindings
// provide one surface function; assembly (assembly.cpp) turns the items into module attributes.
#pragma once

#include <span>

#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings {

struct SurfaceItem {
  enum class Kind { kFunction, kClass, kException };
  Kind kind;
  PyMethodDef* function = nullptr;  // kFunction: a definition with static storage
  TypeCell* type = nullptr;         // kClass
  ExceptionCell* exception = nullptr;  // kException
  const char* exception_name = nullptr;  // kException: the short name it is added under

  static SurfaceItem of(PyMethodDef& def) { return {Kind::kFunction, &def}; }
  static SurfaceItem of(TypeCell& cell) { return {Kind::kClass, nullptr, &cell}; }
  static SurfaceItem of(ExceptionCell& cell, const char* name) {
    return {Kind::kException, nullptr, nullptr, &cell, name};
  }
};

std::span<const SurfaceItem> ownership_surface();
std::span<const SurfaceItem> html_transform_surface();
std::span<const SurfaceItem> client_graph_surface();
std::span<const SurfaceItem> i18n_surface();
std::span<const SurfaceItem> safe_eval_surface();
std::span<const SurfaceItem> template_formatter_surface();
std::span<const SurfaceItem> template_parser_surface();

}  // namespace yelmo::bindings
