// The automation layer: apartment count, creation, member access order, arguments,
// the failure rule and variant conversions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/codepage/code_page.h"
#include "platform/com/com_apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"

namespace {

// Holds one CoInitialize for a test's scope.
struct ComScope {
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// One attempt as Recorder saw it: which member, which kind of access, and the kinds of the
// arguments in the order they arrived.
struct Invocation {
  int id;
  ComInvokeKind kind;
  std::vector<VariantValue::Kind> args;
};

// A class whose members each accept only some kinds of access, and which records every
// attempt, so the order of attempts and the arguments passed can be seen.
class Recorder final : public ComObject {
 public:
  // Member ids start at 1 and are what members() maps names to and invoke switches on.
  enum { kProp = 1, kMethodOnly, kRefOnly, kThrows, kEcho, kFlag, kKeep, kMissingWhole };
  std::vector<Invocation> log;
  VariantValue kept;

  // Static storage keeps the returned span valid after the call; names are matched regardless of
  // letter case, as the accesses to methodonly and PROP show.
  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {
        {"Prop", kProp}, {"MethodOnly", kMethodOnly}, {"RefOnly", kRefOnly},
        {"Throws", kThrows}, {"Echo", kEcho}, {"Flag", kFlag}, {"Keep", kKeep}};
    return kMembers;
  }

  // Logs every attempt before deciding, so refused and throwing attempts appear too; returning
  // false refuses this kind of access, which makes the layer try its next kind.
  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    Invocation call{id, kind, {}};
    for (const VariantValue& a : args) call.args.push_back(a.kind());
    log.push_back(call);
    switch (id) {
      case kProp:
        if (kind == ComInvokeKind::propertyGet) result = VariantValue::fromInt(7);
        return kind == ComInvokeKind::propertyGet || kind == ComInvokeKind::propertyPut;
      case kMethodOnly:
        result = VariantValue::fromText("m");
        return kind == ComInvokeKind::method;
      case kRefOnly: return kind == ComInvokeKind::propertyPutRef;
      // Throws for every access; FailuresGiveTheDefaultOfTheKind shows the layer turns this into
      // an ordinary failure.
      case kThrows: throw std::runtime_error("script error");
      case kEcho:
        if (kind != ComInvokeKind::method) return false;
        // Reports how many arguments arrived, so tests can see trailing omitted ones dropped and
        // inner ones kept.
        result = VariantValue::fromInt(static_cast<int>(args.size()));
        return true;
      case kKeep:
        if (kind != ComInvokeKind::method || args.size() != 1) return false;
        // Keeps the argument itself, so a test can compare its text storage with the caller's.
        kept = args[0];
        return true;
      case kFlag:
        // Answers only gets, with boolean true, which the layer reads as text -1 and number -1.
        result = VariantValue::fromBool(true);
        return kind == ComInvokeKind::propertyGet;
      default: return false;
    }
  }
};

// Each creation replaces this with the new object so tests can read its log; it is an extra
// reference, which tests reset before counting references or expecting a release.
std::shared_ptr<Recorder> lastRecorder;

void registerRecorder() {
  comRegisterClass("Test.Recorder", [] {
    lastRecorder = std::make_shared<Recorder>();
    return lastRecorder;
  });
}

std::vector<ComInvokeKind> kinds(const std::vector<Invocation>& log) {
  std::vector<ComInvokeKind> out;
  for (const Invocation& i : log) out.push_back(i.kind);
  return out;
}

// Inits nest per thread: two calls add two, each CoUninitialize removes one, and another thread
// starts at 0 whatever this thread's count.
TEST(ComApartment, CountsPerThreadAndNests) {
  const int before = comInitCount();
  EXPECT_TRUE(CoInitialize(nullptr));
  EXPECT_TRUE(CoInitialize(nullptr));
  EXPECT_EQ(comInitCount(), before + 2);
  int other = -1;
  std::thread([&] {
    other = comInitCount();
    CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, 0);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(comInitCount(), before);
}

// Runs in a fresh thread so the count starts at 0: a non-null reserved pointer is refused without
// counting, and an unbalanced CoUninitialize leaves the count at 0.
TEST(ComApartment, RefusesReservedPointerAndIgnoresUnbalancedUninit) {
  std::thread([] {
    int reserved = 0;
    EXPECT_FALSE(CoInitialize(&reserved));
    EXPECT_EQ(comInitCount(), 0);
    CoUninitialize();
    EXPECT_EQ(comInitCount(), 0);
    CoInitialize(nullptr);
    EXPECT_EQ(comInitCount(), 1);
    CoUninitialize();
  }).join();
}

// A failed creation leaves the holder untouched: empty without COM, and still holding its object
// after an unknown ProgID; a successful one releases the previous object.
TEST(ComCreate, NeedsComOnTheCallingThreadAndKeepsHolderOnFailure) {
  registerRecorder();
  std::thread([] {
    ComObjectHolder holder;
    EXPECT_FALSE(comCreate(holder, "Test.Recorder"));
    EXPECT_TRUE(comIsEmpty(holder));
    ComScope com;
    ASSERT_TRUE(comCreate(holder, "test.RECORDER"));  // ProgIDs ignore letter case
    std::weak_ptr<ComObject> first = holder.object();
    EXPECT_FALSE(comCreate(holder, "No.Such.Class"));
    EXPECT_EQ(holder.object(), first.lock());
    // The first object expires only because this creation also replaced lastRecorder's reference
    // to it.
    ASSERT_TRUE(comCreate(holder, "Test.Recorder"));
    EXPECT_TRUE(first.expired());  // the previous object was released
  }).join();
}

TEST(ComCreate, RegExpClassIsBuiltIn) {
  ComScope com;
  ComObjectHolder holder;
  EXPECT_TRUE(comCreate(holder, "VBScript.RegExp"));
  EXPECT_TRUE(comCreate(holder, "vbscript.regexp"));
}

// lastRecorder is reset first so references() counts only the holders: copying shares one object
// and adds a reference, clearing removes one.
TEST(ComHolders, CopyAddsAReferenceAndClearReleasesIt) {
  ComScope com;
  registerRecorder();
  ComObjectHolder a, b;
  ASSERT_TRUE(comCreate(a, "Test.Recorder"));
  lastRecorder.reset();
  EXPECT_EQ(a.references(), 1);
  comCopy(b, a);
  EXPECT_EQ(a.references(), 2);
  EXPECT_EQ(b.object(), a.object());
  comClear(a);
  EXPECT_TRUE(comIsEmpty(a));
  EXPECT_EQ(b.references(), 1);
  ComObjectHolder c;
  ASSERT_TRUE(comCreate(c, "Test.Recorder"));
  std::weak_ptr<ComObject> old = c.object();
  lastRecorder.reset();
  comCopy(c, b);  // the target's own previous object is given up, not leaked
  EXPECT_TRUE(old.expired());
}

// Each way of access tries kinds in a fixed order and stops at the first accepted: a read tries
// propertyGet then method; a write propertyPut, propertyPutRef, method; a call method,
// propertyGet, propertyPut, propertyPutRef. Flag refuses all three write kinds, so that write
// fails.
TEST(ComMembers, AccessKindsAreTriedInOrder) {
  ComScope com;
  registerRecorder();
  ComObjectHolder h;
  ASSERT_TRUE(comCreate(h, "Test.Recorder"));
  using K = ComInvokeKind;
  struct Case {
    const char* what;
    std::function<void()> access;
    std::vector<K> expected;
  };
  const std::vector<Case> cases = {
      {"read of a method", [&] { EXPECT_EQ(comGetText(h, "methodonly"), "m"); },
       {K::propertyGet, K::method}},
      {"read of a property", [&] { EXPECT_EQ(comGetNumber(h, "PROP"), 7.0); }, {K::propertyGet}},
      {"write by reference", [&] { EXPECT_TRUE(comSetProperty(h, "RefOnly", 1)); },
       {K::propertyPut, K::propertyPutRef}},
      {"write to a method", [&] { EXPECT_TRUE(comSetProperty(h, "MethodOnly", 1)); },
       {K::propertyPut, K::propertyPutRef, K::method}},
      {"call of a property", [&] { EXPECT_EQ(comCallNumber(h, "Prop"), 7.0); },
       {K::method, K::propertyGet}},
      {"call by reference", [&] { EXPECT_TRUE(comCall(h, "RefOnly", 1)); },
       {K::method, K::propertyGet, K::propertyPut, K::propertyPutRef}},
      {"failed write", [&] { EXPECT_FALSE(comSetProperty(h, "Flag", 1)); },
       {K::propertyPut, K::propertyPutRef, K::method}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the log holds only that access's attempts.
    lastRecorder->log.clear();
    c.access();
    EXPECT_EQ(kinds(lastRecorder->log), c.expected);
  }
}

// Trailing omitted arguments are dropped, while an omitted one before a passed argument arrives as
// missing; the array's elements are evaluated in order, so log entry i belongs to results[i].
TEST(ComMembers, OmittedArgumentsAreDroppedAtTheEndAndMissingInside) {
  ComScope com;
  registerRecorder();
  ComObjectHolder h;
  ASSERT_TRUE(comCreate(h, "Test.Recorder"));
  using V = VariantValue::Kind;
  // An empty optional stands for an omitted argument.
  const std::optional<int> none;
  const std::optional<GbkText> text = GbkText("x");
  struct Case {
    double passed;
    std::vector<V> kinds;
  };
  const Case results[] = {
      {comCallNumber(h, "Echo"), {}},
      {comCallNumber(h, "Echo", 1, none, none), {V::integer}},
      {comCallNumber(h, "Echo", none, text), {V::missing, V::text}},
      {comCallNumber(h, "Echo", true, 2.5, none, ByteArray{1, 2}),
       {V::boolean, V::real, V::missing, V::bytes}},
  };
  ASSERT_EQ(lastRecorder->log.size(), std::size(results));
  for (std::size_t i = 0; i < std::size(results); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].passed, static_cast<double>(results[i].kinds.size()));
    EXPECT_EQ(lastRecorder->log[i].args, results[i].kinds);
  }
}

TEST(ComMembers, ArgumentsArriveAsTheCallersValues) {
  ComScope com;
  registerRecorder();
  ComObjectHolder h;
  ASSERT_TRUE(comCreate(h, "Test.Recorder"));
  // A text kept by the object is the caller's own text, not a copy of it.
  VariantValue page;
  variantAssign(page, GbkText(100000, 'a'));
  ASSERT_TRUE(comCall(h, "Keep", page));
  EXPECT_EQ(lastRecorder->kept.wideValue().data(), page.wideValue().data());
  // Clearing the caller's variant does not take the text from the object, which still reads 100000
  // a's.
  variantClear(page);
  EXPECT_EQ(lastRecorder->kept.wideValue(), std::u16string(100000, u'a'));
  // More arguments than are passed on the stack arrive in order.
  EXPECT_EQ(comCallNumber(h, "Echo", 1, 2, 3, 4, 5, 6, 7, 8, 9, std::optional<int>(), 11), 11.0);
  using V = VariantValue::Kind;
  // Eleven arguments with the tenth omitted: index 9 arrives as missing and the last still counts,
  // giving 11.
  std::vector<V> expected(11, V::integer);
  expected[9] = V::missing;
  EXPECT_EQ(lastRecorder->log.back().args, expected);
}

// An unknown member and a throwing one, on a live or an empty holder, give each getter's default:
// empty text, 0, false, an empty holder, an empty variant or no bytes, and false from calls and
// puts.
TEST(ComMembers, FailuresGiveTheDefaultOfTheKind) {
  ComScope com;
  registerRecorder();
  ComObjectHolder h, empty;
  ASSERT_TRUE(comCreate(h, "Test.Recorder"));
  for (const ComObjectHolder* target : {&h, &empty}) {
    for (const char* name : {"NoSuchMember", "Throws"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(comGetText(*target, name), "");
      EXPECT_EQ(comGetNumber(*target, name), 0.0);
      EXPECT_FALSE(comGetBool(*target, name));
      EXPECT_TRUE(comIsEmpty(comGetObject(*target, name)));
      EXPECT_TRUE(comGetVariant(*target, name).isEmpty());
      EXPECT_TRUE(comGetBytes(*target, name).empty());
      EXPECT_EQ(comCallText(*target, name, 1), "");
      EXPECT_FALSE(comCall(*target, name));
      EXPECT_FALSE(comSetProperty(*target, name, 1));
    }
  }
  // A result that does not convert to the kind asked for.
  EXPECT_TRUE(comIsEmpty(comGetObject(h, "Prop")));
  EXPECT_EQ(comGetText(h, "Flag"), "-1");  // a boolean read as text
  EXPECT_EQ(comGetNumber(h, "Flag"), -1.0);
}

// The object is created and driven inside a COM scope; a thread without COM then gets the failure
// default 0 from the same holder.
TEST(ComMembers, ObjectsCannotBeDrivenWithoutComOnTheThread) {
  ComObjectHolder h;
  {
    ComScope com;
    registerRecorder();
    ASSERT_TRUE(comCreate(h, "Test.Recorder"));
    EXPECT_EQ(comGetNumber(h, "Prop"), 7.0);
  }
  std::thread([&] { EXPECT_EQ(comGetNumber(h, "Prop"), 0.0); }).join();
}

TEST(Variants, ConvertAsTheSystemDoes) {
  struct Case {
    const char* what;
    VariantValue value;
    std::optional<std::string> text;  // UTF-8; nullopt: does not convert
    std::optional<double> number;
    std::optional<bool> boolean;
  };
  // Booleans convert as -1 and 0, any non-zero number is true, a padded number text with an
  // exponent converts, tRUe converts only to a boolean, and 0.1 + 0.2 prints as 0.3 while its
  // number stays exact.
  const std::vector<Case> cases = {
      {"empty", VariantValue(), "", 0.0, false},
      {"null", VariantValue::null(), std::nullopt, std::nullopt, std::nullopt},
      {"true", VariantValue::fromBool(true), "-1", -1.0, true},
      {"false", VariantValue::fromBool(false), "0", 0.0, false},
      {"int", VariantValue::fromInt(-21523), "-21523", -21523.0, true},
      {"double", VariantValue::fromDouble(0.5), "0.5", 0.5, true},
      {"double 15 digits", VariantValue::fromDouble(0.1 + 0.2), "0.3", 0.1 + 0.2, true},
      {"big double", VariantValue::fromDouble(1e20), "1E+20", 1e20, true},
      {"number text", VariantValue::fromText(" -12.5e1 "), " -12.5e1 ", -125.0, true},
      {"zero text", VariantValue::fromText("0"), "0", 0.0, false},
      {"True text", VariantValue::fromText("tRUe"), "tRUe", std::nullopt, true},
      {"other text", VariantValue::fromText("12abc"), "12abc", std::nullopt, std::nullopt},
      {"hex text", VariantValue::fromText("0x10"), "0x10", std::nullopt, std::nullopt},
      {"empty text", VariantValue::fromText(""), "", std::nullopt, std::nullopt},
      {"chinese text", VariantValue::fromText(gbkFromUtf8("中文")), "中文", std::nullopt,
       std::nullopt},
      {"bytes", VariantValue::fromBytes({65, 66}), std::nullopt, std::nullopt, std::nullopt},
      {"missing", VariantValue::missing(), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::u16string> wide = c.value.toWide();
    ASSERT_EQ(wide.has_value(), c.text.has_value());
    if (c.text) {
      EXPECT_EQ(utf8FromGbk(utf16ToGbk(*wide)), *c.text);
    }
    EXPECT_EQ(variantToText(c.value), c.text ? gbkFromUtf8(*c.text) : "");
    EXPECT_EQ(c.value.toDouble(), c.number);
    EXPECT_EQ(variantToNumber(c.value), c.number.value_or(0.0));
    EXPECT_EQ(c.value.toBool(), c.boolean);
    EXPECT_EQ(variantToBool(c.value), c.boolean.value_or(false));
  }
}

// Halves go to the even neighbour, 2.5 to 2, 3.5 to 4 and -2.5 to -2; 2147483648 is outside the
// 32-bit range and gives no value, while -2147483648 fits.
TEST(Variants, IntegerConversionRoundsHalfToEvenAndChecksRange) {
  const std::pair<double, std::optional<std::int32_t>> cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {2147483647.0, 2147483647},
      {2147483648.0, std::nullopt}, {-2147483648.0, -2147483647 - 1}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(VariantValue::fromDouble(value).toInt(), expected);
  }
}

// Assigning text replaces an integer, and the copy keeps its text after the original is cleared.
TEST(Variants, AssignCopyAndClear) {
  VariantValue v = VariantValue::fromInt(0);
  variantAssign(v, gbkFromUtf8("页面"));
  EXPECT_EQ(v.kind(), VariantValue::Kind::text);
  EXPECT_EQ(v.wideValue(), u"页面");
  VariantValue copy = variantCopy(v);
  variantClear(v);
  EXPECT_TRUE(v.isEmpty());
  EXPECT_EQ(variantToText(copy), gbkFromUtf8("页面"));
}

TEST(Variants, TextCopiesShareOneTextThatOutlivesTheOriginal) {
  // Two bytes a character: the decoded text needs half the room it was given.
  std::string chinese;
  for (int i = 0; i < 5000; ++i) chinese += "页";
  const GbkText longGbk = gbkFromUtf8(chinese);
  // Covers the empty text, a short ASCII one, 5000 two-byte characters and the same with one ASCII
  // byte more.
  const std::pair<GbkText, std::u16string> texts[] = {
      {"", u""},
      {"charset=gb2312", u"charset=gb2312"},
      {longGbk, std::u16string(5000, u'页')},
      {longGbk + "a", std::u16string(5000, u'页') + u"a"},
  };
  for (const auto& [gbk, wide] : texts) {
    SCOPED_TRACE(wide.size());
    VariantValue original = VariantValue::fromText(gbk);
    EXPECT_EQ(original.kind(), VariantValue::Kind::text);
    EXPECT_EQ(original.wideValue(), wide);
    VariantValue copy = variantCopy(original);
    // A copy shares the original's UTF-16 storage rather than duplicating it.
    EXPECT_EQ(copy.wideValue().data(), original.wideValue().data());
    variantClear(original);
    EXPECT_EQ(copy.wideValue(), wide);
    EXPECT_EQ(variantToText(copy), gbk);
    EXPECT_EQ(VariantValue::fromWide(wide).wideValue(), wide);
  }
}

}  // namespace
