#include "tween/method_thunk.h"

#include <ffi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr std::size_t maxWords = maxThunkArgumentWords + 1;  // the words and the ECX word

// What the thunk hands back: the result registers the method left.
#if defined(__x86_64__)
// A 16-byte record of an integer and a double travels in RAX and XMM0 (System V), so
// one libffi type carries an integer, pointer or double result through untouched.
struct MethodResult {
  std::uint64_t word;
  double real;
};
ffi_type* resultElements[] = {&ffi_type_uint64, &ffi_type_double, nullptr};
ffi_type resultType = {0, 0, FFI_TYPE_STRUCT, resultElements};
ffi_type* const methodResultType = &resultType;
#else
// EDX:EAX on i386; the integer result register elsewhere.
using MethodResult = std::uint64_t;
ffi_type* const methodResultType = &ffi_type_uint64;
#endif

struct Thunk {
  void* object = nullptr;
  std::atomic<bool> bound{true};
  void (*method)();
  unsigned words = 0;  // passed on, the ECX word included
  ffi_cif closureCif{};
  ffi_cif methodCif{};
  ffi_type* closureArgs[maxWords]{};
  ffi_type* methodArgs[maxWords + 1]{};
};

// Runs the method in the default floating-point environment and puts the caller's back.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE__))
// The x87 and SSE units are switched by their control words, and their flags cleared,
// only where they differ from the default: fegetenv and fesetenv store and load the
// whole x87 environment each time, which costs most of a tick.
class DefaultFloatingPoint {
 public:
  DefaultFloatingPoint() {
    asm volatile("fnstcw %0" : "=m"(control_) : : "memory");
    asm volatile("fnstsw %0" : "=m"(status_) : : "memory");
    asm volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
    if ((status_ & x87Flags) != 0) asm volatile("fnclex" : : : "memory");
    if (control_ != defaultControl) loadControl(defaultControl);
    if (mxcsr_ != defaultMxcsr) loadMxcsr(defaultMxcsr);
  }

  ~DefaultFloatingPoint() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    // The method's flags go first, so that the caller's masks cannot make them trap.
    if ((status & x87Flags) != 0) asm volatile("fnclex" : : : "memory");
    if ((status_ & x87Flags) != 0) {
      // The caller's own flags come back with its control word, as fesetenv does it.
      X87Environment environment;
      asm volatile("fnstenv %0" : "=m"(environment) : : "memory");
      environment.control = control_;
      environment.status = static_cast<std::uint16_t>((environment.status & ~x87Flags) | (status_ & x87Flags));
      asm volatile("fldenv %0" : : "m"(environment) : "memory");
    } else {
      std::uint16_t control;
      asm volatile("fnstcw %0" : "=m"(control) : : "memory");
      if (control != control_) loadControl(control_);
    }
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
    if (mxcsr != mxcsr_) loadMxcsr(mxcsr_);
  }

  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

 private:
  // The six exception flags of the x87 status word.
  static constexpr std::uint16_t x87Flags = 0x3F;
  // All exceptions masked, 64-bit precision, rounding to nearest.
  static constexpr std::uint16_t defaultControl = 0x037F;
  // All exceptions masked, rounding to nearest, no flush to zero, no flags.
  static constexpr std::uint32_t defaultMxcsr = 0x1F80;

  // The 28-byte block of fnstenv and fldenv in 32-bit protected mode.
  struct X87Environment {
    std::uint16_t control, reserved1, status, reserved2, tags, reserved3;
    std::uint32_t instructionOffset;
    std::uint16_t instructionSelector, opcode;
    std::uint32_t operandOffset;
    std::uint16_t operandSelector, reserved4;
  };
  static_assert(sizeof(X87Environment) == 28);

  static void loadControl(std::uint16_t control) {
    asm volatile("fldcw %0" : : "m"(control) : "memory");
  }
  static void loadMxcsr(std::uint32_t mxcsr) { asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory"); }

  std::uint16_t control_;
  std::uint16_t status_;
  std::uint32_t mxcsr_;
};
#else
class DefaultFloatingPoint {
 public:
  DefaultFloatingPoint() {
    std::fegetenv(&caller_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFloatingPoint() { std::fesetenv(&caller_); }
  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

 private:
  std::fenv_t caller_;
};
#endif

void callMethod(ffi_cif*, void* result, void** args, void* data) {
  auto& thunk = *static_cast<Thunk*>(data);
  if (!thunk.bound.load(std::memory_order_acquire)) {
    std::memset(result, 0, sizeof(MethodResult));
    return;
  }
  void* callArgs[maxWords + 1];
  callArgs[0] = &thunk.object;
  for (unsigned i = 0; i < thunk.words; ++i) callArgs[i + 1] = args[i];
  DefaultFloatingPoint defaultEnvironment;
  ffi_call(&thunk.methodCif, thunk.method, result, callArgs);
}

// Closures are written through one mapping of a memory file and run through another.
class ClosureArena {
 public:
  struct Slot {
    ffi_closure* writable;
    void* executable;
  };

  bool allocate(Slot& slot) {
    constexpr std::size_t size = (sizeof(ffi_closure) + 15) / 16 * 16;
    if (writable_ == nullptr || used_ + size > pageSize_) {
      if (!mapPage()) return false;
    }
    slot.writable = reinterpret_cast<ffi_closure*>(writable_ + used_);
    slot.executable = executable_ + used_;
    used_ += size;
    return true;
  }

 private:
  bool mapPage() {
    const long page = sysconf(_SC_PAGESIZE);
    pageSize_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const int fd = memfd_create("method-thunks", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* writable = MAP_FAILED;
    void* executable = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(pageSize_)) == 0) {
      writable = mmap(nullptr, pageSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      executable = mmap(nullptr, pageSize_, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    }
    close(fd);  // the mappings keep the file
    if (writable == MAP_FAILED || executable == MAP_FAILED) {
      if (writable != MAP_FAILED) munmap(writable, pageSize_);
      if (executable != MAP_FAILED) munmap(executable, pageSize_);
      return false;
    }
    writable_ = static_cast<char*>(writable);
    executable_ = static_cast<char*>(executable);
    used_ = 0;
    return true;
  }

  char* writable_ = nullptr;
  char* executable_ = nullptr;
  std::size_t used_ = 0;
  std::size_t pageSize_ = 0;
};

// Everything built lives as long as the process: the registry is never destroyed, so
// a thunk called during exit still finds its record.
struct Registry {
  std::mutex lock;
  ClosureArena arena;
  std::deque<Thunk> thunks;
  std::unordered_map<CodeAddress, Thunk*> byAddress;
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

bool chooseAbi(bool handOnEcx, bool callerRemoves, ffi_abi& abi) {
#if defined(__i386__)
  if (handOnEcx) {
    if (callerRemoves) return false;
    abi = FFI_THISCALL;
  } else {
    abi = callerRemoves ? FFI_SYSV : FFI_STDCALL;
  }
#else
  (void)handOnEcx;
  (void)callerRemoves;
  abi = FFI_DEFAULT_ABI;
#endif
  return true;
}

}  // namespace

CodeAddress makeMethodThunk(void* object, OperationTable table, std::int32_t methodNumber,
                            std::optional<std::int32_t> argumentCount,
                            std::optional<bool> handOnEcx,
                            std::optional<bool> callerRemovesArguments) {
  if (methodNumber < 1 || static_cast<std::size_t>(methodNumber) > table.size()) return nullptr;
  Operation method = table[static_cast<std::size_t>(methodNumber) - 1];
  if (method == nullptr) return nullptr;
  const std::int32_t count = argumentCount.value_or(0);
  if (count < 0 || count > maxThunkArgumentWords) return nullptr;
  ffi_abi abi;
  if (!chooseAbi(handOnEcx.value_or(false), callerRemovesArguments.value_or(false), abi))
    return nullptr;

  Registry& reg = registry();
  std::lock_guard guard(reg.lock);
  ClosureArena::Slot slot;
  if (!reg.arena.allocate(slot)) return nullptr;

  Thunk& thunk = reg.thunks.emplace_back();
  thunk.object = object;
  thunk.method = method;
  thunk.words = static_cast<unsigned>(count) + (handOnEcx.value_or(false) ? 1 : 0);
  thunk.methodArgs[0] = &ffi_type_pointer;
  for (unsigned i = 0; i < thunk.words; ++i) {
    thunk.closureArgs[i] = &ffi_type_pointer;
    thunk.methodArgs[i + 1] = &ffi_type_pointer;
  }
  // The slot of a failed build is simply left unused.
  if (ffi_prep_cif(&thunk.closureCif, abi, thunk.words, methodResultType, thunk.closureArgs) != FFI_OK ||
      ffi_prep_cif(&thunk.methodCif, FFI_DEFAULT_ABI, thunk.words + 1, methodResultType,
                   thunk.methodArgs) != FFI_OK ||
      ffi_prep_closure_loc(slot.writable, &thunk.closureCif, callMethod, &thunk, slot.executable) !=
          FFI_OK) {
    reg.thunks.pop_back();
    return nullptr;
  }
  const auto address = reinterpret_cast<CodeAddress>(slot.executable);
  reg.byAddress.emplace(address, &thunk);
  return address;
}

void unbindMethodThunk(CodeAddress thunk) {
  Registry& reg = registry();
  std::lock_guard guard(reg.lock);
  const auto found = reg.byAddress.find(thunk);
  if (found != reg.byAddress.end()) found->second->bound.store(false, std::memory_order_release);
}

CodeAddress makeExecutable(const ByteArray& code) {
  if (code.empty()) return nullptr;
  void* block = mmap(nullptr, code.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  std::memcpy(block, code.data(), code.size());
  if (mprotect(block, code.size(), PROT_READ | PROT_EXEC) != 0) {
    munmap(block, code.size());
    return nullptr;
  }
  return reinterpret_cast<CodeAddress>(block);
}
