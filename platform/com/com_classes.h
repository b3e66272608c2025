// The object classes this platform provides, by ProgID.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/com_object.h"

struct BuiltInComClass {
  std::string_view progId;
  std::shared_ptr<ComObject> (*factory)();
};

std::span<const BuiltInComClass> builtInComClasses();
