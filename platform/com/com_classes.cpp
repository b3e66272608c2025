/*
 * A static table of built-in ProgIDs and factories, built once, which the class registry copies
 * into its first map.
 */
#include "platform/com/com_classes.h"

#include "platform/com/adodb_stream.h"
#include "platform/com/reg_exp_object.h"

std::span<const BuiltInComClass> builtInComClasses() {
  static const BuiltInComClass classes[] = {
      {"Adodb.Stream", &makeAdodbStreamObject},
      {"VBScript.RegExp", &makeRegExpObject},
  };
  return classes;
}
