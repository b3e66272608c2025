#include "platform/com/com_classes.h"

#include "platform/com/reg_exp_object.h"

std::span<const BuiltInComClass> builtInComClasses() {
  // "Adodb.Stream" joins this table when the charset stream is built.
  static const BuiltInComClass classes[] = {
      {"VBScript.RegExp", &makeRegExpObject},
  };
  return classes;
}
