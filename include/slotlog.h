/*
 * slotlog: tracing for applications made of many executables and shared
 * libraries. Every module registers once under a short name and then writes
 * fixed-geometry lines into a shared, optionally ring-shaped, log file.
 *
 * All functions use C linkage and the cdecl convention. Result codes are
 * unsigned 32-bit: 0 for success, otherwise one of the LOGERR_ codes below,
 * which is also the number of the "****LOG ERROR" message sent to the
 * debugger output.
 */
#ifndef SLOTLOG_H
#define SLOTLOG_H

/* NULL for SLOTLOG_INIT(NULL), size_t for the call sites: the header needs
   nothing included before it. */
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define SLOTLOG_CALL __cdecl
#  define SLOTLOG_API
#elif defined(__GNUC__)
#  define SLOTLOG_CALL
#  define SLOTLOG_API __attribute__((visibility("default")))
#else
#  define SLOTLOG_CALL
#  define SLOTLOG_API
#endif

#define LOGERR_NOT_INITIALIZED      1u
#define LOGERR_REINIT               2u
#define LOGERR_INVALID_INI_FILE     3u
#define LOGERR_NO_ENABLE_SWITCH     4u
#define LOGERR_NO_LOG_PATH          5u
#define LOGERR_INVALID_SETTING      6u
#define LOGERR_OPEN_FAILED          7u
#define LOGERR_WRITE_FAILED         8u
#define LOGERR_READ_FAILED          9u
#define LOGERR_INVALID_PARAMETER   10u
#define LOGERR_LOCK_TIMEOUT        11u
#define LOGERR_OUT_OF_MEMORY       12u
#define LOGERR_DAMAGED_FILE        13u
#define LOGERR_INVALID_MODULE_NAME 14u

/* Lets compilers check the format arguments of the two formatting entry
   operations. The library formats with a C99 printf. */
#if defined(__GNUC__) && defined(__MINGW32__) && !defined(__clang__)
#  define SLOTLOG_PRINTF(f, a) __attribute__((__format__(__gnu_printf__, f, a)))
#elif defined(__GNUC__) || defined(__clang__)
#  define SLOTLOG_PRINTF(f, a) __attribute__((__format__(__printf__, f, a)))
#else
#  define SLOTLOG_PRINTF(f, a)
#endif
/* MSVC's annotation of printf formats comes with the platform SDK's sal.h;
   a compiler in MSVC mode without the SDK (clang-cl on its own) goes
   without it. */
#if defined(_MSC_VER) && !defined(_Printf_format_string_)
#  if defined(__has_include)
#    if __has_include(<sal.h>)
#      include <sal.h>
#    endif
#  else
#    include <sal.h>
#  endif
#endif
#if defined(_Printf_format_string_)
#  define SLOTLOG_FORMAT_STRING _Printf_format_string_
#else
#  define SLOTLOG_FORMAT_STRING
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts logging for a module: registers its name (once per process), reads
   the section LOGInitSettings of its INI file, opens or creates its log file
   and writes the settings report that opens a log session. With a null
   iniFile the INI file is the module's own file with the extension ".INI";
   a name without a folder is looked for in the system folder. Returns 0 when
   the module was started or its INI file switches logging off. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGInit(const char* moduleName, uint32_t moduleNameMaximum,
                                            const char* sourceFile, uint32_t sourceFileMaximum,
                                            uint32_t sourceLine, const char* iniFile,
                                            uint32_t iniFileMaximum);

/*
 * Entry operations. Every one takes the module's registered name, the
 * caller's source file and line first; each text comes with the maximum
 * number of its characters that may be read (a null text is empty). They
 * return 0 when the entry was written or turned away by a switch or filter,
 * LOGERR_NOT_INITIALIZED for an invalid or unregistered module name, or the
 * code of a failed write (the lines written before it stay in the log).
 * A turned-away entry formats nothing.
 */

/* A function was entered: its name, cut to 32 characters. Filtered by
   FilterFunctions. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGFunction(const char* moduleName, uint32_t moduleMaximum,
                                                const char* sourceFile, uint32_t sourceMaximum,
                                                uint32_t sourceLine, const char* functionName,
                                                uint32_t functionMaximum);

/* A function's parameters, printf-formatted (at most 1023 characters), under
   the function's name. Switched by LogParams; not filtered. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGFunctionParam(const char* moduleName,
                                                     uint32_t moduleMaximum,
                                                     const char* sourceFile,
                                                     uint32_t sourceMaximum, uint32_t sourceLine,
                                                     const char* functionName,
                                                     uint32_t functionMaximum,
                                                     SLOTLOG_FORMAT_STRING const char* format, ...)
    SLOTLOG_PRINTF(8, 9);

/* A variable's value, printf-formatted (at most 1023 characters), under its
   name. Switched by LogVariables, filtered by FilterVariables on the name. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGVariable(const char* moduleName, uint32_t moduleMaximum,
                                                const char* sourceFile, uint32_t sourceMaximum,
                                                uint32_t sourceLine, const char* variableName,
                                                uint32_t variableMaximum,
                                                SLOTLOG_FORMAT_STRING const char* format, ...)
    SLOTLOG_PRINTF(8, 9);

/* A free text of any length. Switched by LogComments, filtered by
   FilterComments on the text. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGComment(const char* moduleName, uint32_t moduleMaximum,
                                               const char* sourceFile, uint32_t sourceMaximum,
                                               uint32_t sourceLine, const char* comment,
                                               uint32_t commentMaximum);

/* An error: a code text (cut to 5 characters) and a message of any length.
   Written whenever logging is on for the module. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGErr(const char* moduleName, uint32_t moduleMaximum,
                                           const char* sourceFile, uint32_t sourceMaximum,
                                           uint32_t sourceLine, const char* errorCode,
                                           uint32_t errorCodeMaximum, const char* message,
                                           uint32_t messageMaximum);

/* fnLOGErr with the error number in decimal as its code text. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGNumErr(const char* moduleName, uint32_t moduleMaximum,
                                              const char* sourceFile, uint32_t sourceMaximum,
                                              uint32_t sourceLine, int32_t errorNumber,
                                              const char* message, uint32_t messageMaximum);

/* 1 while logging is on for the module, else 0 (also for an unknown or
   null name). */
SLOTLOG_API int32_t SLOTLOG_CALL fnLOGEnabled(const char* moduleName);

/* The module's LogWave switch: 1 or 0 (0 for an unknown or null name). */
SLOTLOG_API int32_t SLOTLOG_CALL fnLOGWaveEnabled(const char* moduleName);

/* The module's log file path, owned by the library and valid until it is
   unloaded; a null pointer when the module is unknown or has no path. */
SLOTLOG_API const char* SLOTLOG_CALL fnLOGGetPath(const char* moduleName);

/*
 * Call sites. The caller macros keep one slotlog_site in a static of each
 * call site. fnLOGAdmitEntry fills it with an answer that holds until the
 * settings of any module change (a fnLOGInit anywhere in the process), so
 * that until then a turned-away entry costs the site a load and a compare.
 * Its fields belong to the library; a site starts as SLOTLOG_SITE_INIT.
 */
typedef struct slotlog_site {
    const uint32_t* generation; /* the library's settings generation */
    uint32_t answer;            /* generation + 1: result 0; + 2: LOGERR_NOT_INITIALIZED */
    uint32_t unset;             /* what `generation` points at before the first answer */
} slotlog_site;
#define SLOTLOG_SITE_INIT(site) {&(site).unset, 0u, 0u}

/* The entry kinds of fnLOGAdmitEntry, and its flag for a tested text that
   never changes at the call site (a literal, __func__). */
#define SLOTLOG_ENTRY_FUNCTION 0u /* fnLOGFunction: FilterFunctions on the name */
#define SLOTLOG_ENTRY_PARAMS   1u /* fnLOGFunctionParam: LogParams */
#define SLOTLOG_ENTRY_VARIABLE 2u /* fnLOGVariable: LogVariables, FilterVariables */
#define SLOTLOG_ENTRY_COMMENT  3u /* fnLOGComment: LogComments, FilterComments */
#define SLOTLOG_ENTRY_ERROR    4u /* fnLOGErr, fnLOGNumErr */
#define SLOTLOG_TESTED_CONSTANT 0x100u
/* fnLOGAdmitEntry's answer for an entry to be written. */
#define SLOTLOG_WRITE_ENTRY 0xFFFFFFFFu

/* Whether an entry of `kind` is written: the checks the entry operation
   makes first (the module name, its registration, Enable, the kind's switch,
   its filter against the counted `tested` text), reporting what the
   operation reports. Gives SLOTLOG_WRITE_ENTRY when the entry is to be
   written (the caller then calls the entry operation, which checks again),
   otherwise the operation's result: 0 when a switch or filter turns it away,
   LOGERR_NOT_INITIALIZED for an invalid or unregistered module name. That
   answer is remembered in the site (none when it is null) until the
   settings change; a filter's answer only with SLOTLOG_TESTED_CONSTANT. An
   unregistered module is therefore reported once per call site until the
   next fnLOGInit. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGAdmitEntry(slotlog_site* site, const char* moduleName,
                                                  uint32_t moduleMaximum, uint32_t kind,
                                                  const char* tested, uint32_t testedMaximum);

#ifdef __cplusplus
}
#endif

/*
 * Caller macros. A module defines MODULE_SHORTNAME, the name it registers
 * under (a string), starts with SLOTLOG_INIT and then logs with calls that
 * read like
 *
 *     SLOTLOG_COMMENT("cache miss");
 *     SLOTLOG_VARIABLE("count", "%d", n);
 *
 * They fill in the module name, __FILE__, __LINE__ and the maxima; every text
 * argument is read up to its terminator. Each gives the operation's result
 * code. SLOTLOG_PARAMS and SLOTLOG_ENTER name the enclosing function
 * themselves (__func__).
 *
 * With GCC and Clang (clang-cl too) each macro asks fnLOGAdmitEntry first,
 * through a slotlog_site of its own, and calls the entry operation only for an entry
 * to be written. Where MODULE_SHORTNAME is a string literal or a const char
 * array the site remembers a turned-away answer until the next fnLOGInit,
 * and an entry turned away costs a load and a compare; for a name of
 * another kind (a pointer) the compiler warns that its sites ask the
 * library at every call. The filter's answer is remembered
 * for a tested name or text that is a literal or __func__. A turned-away
 * entry evaluates only its tested name or text (the comment of
 * SLOTLOG_COMMENT), never its format arguments, error code or message: pass
 * arguments without side effects. With MSVC each macro calls its entry
 * operation.
 *
 * With SLOTLOG_DISABLE defined before this header, logging is compiled out:
 * every caller macro is 0 (a uint32_t), none of its arguments is evaluated,
 * and the program needs no slotlog library. The compiler still checks each
 * format against its arguments.
 */
#define SLOTLOG_NAME_MAXIMUM 260u      /* covers every valid module name */
#define SLOTLOG_NO_LIMIT 0xFFFFFFFFu   /* read a text up to its terminator */

#ifdef __cplusplus

namespace slotlog {

/* Logs the entry of the function it is declared in when it is constructed;
   nothing happens when it goes out of scope. */
class FunctionEntry {
public:
    FunctionEntry(const char* moduleName, const char* sourceFile, uint32_t sourceMaximum,
                  uint32_t sourceLine, const char* functionName)
        : result_(fnLOGFunction(moduleName, SLOTLOG_NAME_MAXIMUM, sourceFile, sourceMaximum,
                                sourceLine, functionName, SLOTLOG_NO_LIMIT)) {}
    /* The entry already logged, by SLOTLOG_ENTER: its result. */
    explicit FunctionEntry(uint32_t result) : result_(result) {}
    uint32_t Result() const { return result_; }

private:
    /* Not copied (declared only: the header compiles as C++98 too). */
    FunctionEntry(const FunctionEntry&);
    FunctionEntry& operator=(const FunctionEntry&);

    uint32_t result_;
};

}  /* namespace slotlog */

#endif /* __cplusplus */

/* The name of the variable SLOTLOG_ENTER() declares: slotlogEntry_ and its
   line. */
#define SLOTLOG_JOIN2_(a, b) a##b
#define SLOTLOG_JOIN_(a, b) SLOTLOG_JOIN2_(a, b)
#define SLOTLOG_ENTRY_NAME_ SLOTLOG_JOIN_(slotlogEntry_, __LINE__)
#if defined(__GNUC__) || defined(__clang__)
#  define SLOTLOG_UNUSED_ __attribute__((__unused__))
#else
#  define SLOTLOG_UNUSED_
#endif

#if defined(SLOTLOG_DISABLE)

/* Named only inside sizeof, never called and never defined: the arguments of
   a compiled-out macro are checked as expressions but not evaluated, a
   format against its arguments as the entry operation's would be, and
   variables used only for logging still count as used. */
#ifdef __cplusplus
extern "C" {
#endif
uint32_t slotlog_unevaluated_(int first, ...);
uint32_t slotlog_formatted_(SLOTLOG_FORMAT_STRING const char* format, ...) SLOTLOG_PRINTF(1, 2);
#ifdef __cplusplus
}
#endif

#if defined(__GNUC__) || defined(__clang__)
/* A call, so that GCC does not warn about a result left unused; inlined at
   every optimisation level, so nothing of it runs. */
static __inline__ __attribute__((__always_inline__, __unused__)) uint32_t
slotlog_compiled_out_(size_t unevaluated) {
    (void)unevaluated;
    return 0u;
}
#  define SLOTLOG_OFF_(...) slotlog_compiled_out_(sizeof(slotlog_unevaluated_(0, __VA_ARGS__)))
#else
#  define SLOTLOG_OFF_(...) ((uint32_t)(0u * sizeof(slotlog_unevaluated_(0, __VA_ARGS__))))
#endif

#define SLOTLOG_INIT(iniFile) SLOTLOG_OFF_(iniFile)
#define SLOTLOG_FUNCTION(functionName) SLOTLOG_OFF_(functionName)
#define SLOTLOG_PARAMS(...) SLOTLOG_OFF_(slotlog_formatted_(__VA_ARGS__))
#define SLOTLOG_VARIABLE(variableName, ...) \
    SLOTLOG_OFF_(variableName, slotlog_formatted_(__VA_ARGS__))
#define SLOTLOG_COMMENT(text) SLOTLOG_OFF_(text)
#define SLOTLOG_ERROR(errorCode, message) SLOTLOG_OFF_(errorCode, message)
#define SLOTLOG_NUMERROR(errorNumber, message) SLOTLOG_OFF_(errorNumber, message)
/* Still a declaration, as when compiled in. */
#ifdef __cplusplus
#  define SLOTLOG_ENTER() ::slotlog::FunctionEntry SLOTLOG_ENTRY_NAME_(0u)
#else
#  define SLOTLOG_ENTER() uint32_t SLOTLOG_ENTRY_NAME_ SLOTLOG_UNUSED_ = 0u
#endif

#else /* logging compiled in */

/* A caller macro used where MODULE_SHORTNAME is not defined meets this
   declaration of the name instead, and every use of it stops the compiler
   with the message below. It is made only when the name is not a macro yet,
   so a MODULE_SHORTNAME defined after this header works as well, and the
   header stays includable without one. */
#ifndef MODULE_SHORTNAME
#  ifdef __cplusplus
namespace slotlog {
struct ModuleShortnameMissing {
    template <typename T>
    operator T() const {
#if __cplusplus >= 201103L
        static_assert(sizeof(T) == 0,
                      "MODULE_SHORTNAME is not defined: define it as the module's name "
                      "(a string) before using a slotlog caller macro");
#else
        /* Before C++11 the array's name says it. */
        typedef char MODULE_SHORTNAME_is_not_defined_before_a_slotlog_caller_macro
            [sizeof(T) == 0 ? 1 : -1];
#endif
        return T();
    }
};
}  /* namespace slotlog */
extern const ::slotlog::ModuleShortnameMissing MODULE_SHORTNAME;
#  else
#    if defined(__has_attribute)
#      if __has_attribute(__unavailable__)
#        define SLOTLOG_MISSING_NAME_                                           \
             __attribute__((__unavailable__(                                    \
                 "MODULE_SHORTNAME is not defined: define it as the module's " \
                 "name (a string) before using a slotlog caller macro")))
#      endif
#    endif
#    ifndef SLOTLOG_MISSING_NAME_
#      define SLOTLOG_MISSING_NAME_
#    endif
/* Without the attribute the type's name tells what is missing. */
extern const struct MODULE_SHORTNAME_is_not_defined_before_a_slotlog_caller_macro
    MODULE_SHORTNAME SLOTLOG_MISSING_NAME_;
#  endif
#endif

#define SLOTLOG_CALLER_                                                   \
    MODULE_SHORTNAME, SLOTLOG_NAME_MAXIMUM, __FILE__, (uint32_t)sizeof(__FILE__), \
        (uint32_t)__LINE__

/* Starts logging for the module: SLOTLOG_INIT(NULL) reads the INI file
   beside the module's own file, SLOTLOG_INIT("path") the one given. */
#define SLOTLOG_INIT(iniFile) fnLOGInit(SLOTLOG_CALLER_, (iniFile), SLOTLOG_NO_LIMIT)

/* Clang has the GNU extensions in MSVC mode too (clang-cl). */
#if defined(__GNUC__) || defined(__clang__)

/* The site's remembered answer while it holds, else SLOTLOG_WRITE_ENTRY. */
static __inline__ __attribute__((__always_inline__, __unused__)) uint32_t
slotlog_remembered_(const slotlog_site* site) {
    const uint32_t* generation = __atomic_load_n(&site->generation, __ATOMIC_RELAXED);
    uint32_t since = __atomic_load_n(&site->answer, __ATOMIC_RELAXED) -
                     __atomic_load_n(generation, __ATOMIC_RELAXED);
    return since - 1u < 2u ? since - 1u : SLOTLOG_WRITE_ENTRY;
}

/* fnLOGAdmitEntry out of line and out of the way, so that the function of
   the call site keeps no registers for it while the answer is remembered. */
static __attribute__((__noinline__, __cold__, __unused__)) uint32_t
slotlog_ask_(slotlog_site* site, const char* moduleName, uint32_t kind, const char* tested) {
    return fnLOGAdmitEntry(site, moduleName, SLOTLOG_NAME_MAXIMUM, kind, tested,
                           SLOTLOG_NO_LIMIT);
}

/* Whether the call sites of MODULE_SHORTNAME remember their answers: for a
   string literal or a const char array, whose text never changes. A name
   read through a pointer may name another module at the next call, so its
   sites ask the library every time, and the compiler warns so (once per
   call site; the warning's function is called only there) unless
   SLOTLOG_UNCACHED_NAME is defined before this header. */
#  if defined(SLOTLOG_UNCACHED_NAME)
#    define SLOTLOG_NAME_CACHED_() __builtin_constant_p(MODULE_SHORTNAME)
#  elif defined(__cplusplus)
namespace slotlog {
template <typename Name>
struct NameKind {
    __attribute__((__deprecated__(
        "MODULE_SHORTNAME is not a string literal or a const char array: its call sites "
        "do not remember turned-away entries and ask the library at every call")))
    static int Cached() { return 0; }
};
template <size_t N>
struct NameKind<const char[N]> {
    static int Cached() { return 1; }
};
}  /* namespace slotlog */
#    define SLOTLOG_NAME_CACHED_()                  \
         (__builtin_constant_p(MODULE_SHORTNAME) || \
          ::slotlog::NameKind<__typeof__(MODULE_SHORTNAME)>::Cached())
#  else
static __attribute__((__noinline__, __unused__, __warning__(
    "MODULE_SHORTNAME is not a string literal or a const char array: its call sites do not "
    "remember turned-away entries and ask the library at every call"))) int
slotlog_name_not_cached_(void) {
    return 0;
}
/* A literal is a char array in C, like a variable one: only a constant
   folds. A pointer (neither array) calls the warning's function. */
#    define SLOTLOG_IS_ARRAY_OF_(type) \
         __builtin_types_compatible_p(__typeof__(MODULE_SHORTNAME), type[sizeof(MODULE_SHORTNAME)])
#    define SLOTLOG_NAME_CACHED_()                                                   \
         (__builtin_constant_p(MODULE_SHORTNAME) || SLOTLOG_IS_ARRAY_OF_(const char) || \
          __builtin_choose_expr(SLOTLOG_IS_ARRAY_OF_(const char) || SLOTLOG_IS_ARRAY_OF_(char), \
                                0, slotlog_name_not_cached_()))
#  endif

/* SLOTLOG_WRITE_ENTRY when the entry is to be written, else its result. A
   site is used only for a module name whose text never changes (above). */
static __inline__ __attribute__((__always_inline__, __unused__)) uint32_t
slotlog_admit_(slotlog_site* site, int moduleIsLiteral, const char* moduleName, uint32_t kind,
               const char* tested) {
    if (moduleIsLiteral) {
        uint32_t answer = slotlog_remembered_(site);
        if (__builtin_expect(answer != SLOTLOG_WRITE_ENTRY, 1)) return answer;
    }
    return slotlog_ask_(moduleIsLiteral ? site : (slotlog_site*)0, moduleName, kind, tested);
}

/* The whole of a text entry's call (SLOTLOG_ENTER, SLOTLOG_FUNCTION,
   SLOTLOG_COMMENT) once its site has no answer, out of line as
   slotlog_ask_ is. */
static __attribute__((__noinline__, __cold__, __unused__)) uint32_t
slotlog_text_entry_(slotlog_site* site, const char* moduleName, const char* sourceFile,
                    uint32_t sourceMaximum, uint32_t sourceLine, uint32_t kind, const char* text) {
    uint32_t result = fnLOGAdmitEntry(site, moduleName, SLOTLOG_NAME_MAXIMUM, kind, text,
                                      SLOTLOG_NO_LIMIT);
    if (result != SLOTLOG_WRITE_ENTRY) return result;
    if ((kind & 0xFFu) == SLOTLOG_ENTRY_COMMENT) {
        return fnLOGComment(moduleName, SLOTLOG_NAME_MAXIMUM, sourceFile, sourceMaximum,
                            sourceLine, text, SLOTLOG_NO_LIMIT);
    }
    return fnLOGFunction(moduleName, SLOTLOG_NAME_MAXIMUM, sourceFile, sourceMaximum,
                         sourceLine, text, SLOTLOG_NO_LIMIT);
}

#  define SLOTLOG_TEXT_AT_SITE_(kind, text, textIsConstant)                                \
      __extension__({                                                                      \
          static slotlog_site slotlog_site_ = SLOTLOG_SITE_INIT(slotlog_site_);            \
          const char* const slotlog_tested_ = (text);                                      \
          const int slotlog_cached_ = SLOTLOG_NAME_CACHED_();                              \
          uint32_t slotlog_result_ = slotlog_cached_ ? slotlog_remembered_(&slotlog_site_) \
                                                     : SLOTLOG_WRITE_ENTRY;                \
          if (__builtin_expect(slotlog_result_ == SLOTLOG_WRITE_ENTRY, 0)) {               \
              slotlog_result_ = slotlog_text_entry_(                                       \
                  slotlog_cached_ ? &slotlog_site_ : (slotlog_site*)0,                     \
                  MODULE_SHORTNAME, __FILE__, (uint32_t)sizeof(__FILE__), (uint32_t)__LINE__,  \
                  (kind) | ((textIsConstant) ? SLOTLOG_TESTED_CONSTANT : 0u), slotlog_tested_); \
          }                                                                                \
          slotlog_result_;                                                                 \
      })

/* One call site: its static site, the tested text evaluated once (as
   slotlog_tested_), and `write`, the entry operation's call, made only for
   an entry to be written. */
#  define SLOTLOG_AT_SITE_(kind, tested, testedIsConstant, write)                           \
      __extension__({                                                                      \
          static slotlog_site slotlog_site_ = SLOTLOG_SITE_INIT(slotlog_site_);            \
          const char* const slotlog_tested_ = (tested);                                    \
          uint32_t slotlog_result_ = slotlog_admit_(                                       \
              &slotlog_site_, SLOTLOG_NAME_CACHED_(), MODULE_SHORTNAME,                    \
              (kind) | ((testedIsConstant) ? SLOTLOG_TESTED_CONSTANT : 0u), slotlog_tested_); \
          if (slotlog_result_ == SLOTLOG_WRITE_ENTRY) slotlog_result_ = (write);           \
          slotlog_result_;                                                                 \
      })

/* Function entry with an explicit name. */
#  define SLOTLOG_FUNCTION(functionName)                          \
      SLOTLOG_TEXT_AT_SITE_(SLOTLOG_ENTRY_FUNCTION, (functionName), \
                            __builtin_constant_p(functionName))
/* The enclosing function's parameters: SLOTLOG_PARAMS("a=%d", a). */
#  define SLOTLOG_PARAMS(...)                                                              \
      SLOTLOG_AT_SITE_(SLOTLOG_ENTRY_PARAMS, (const char*)0, 1,                             \
                       fnLOGFunctionParam(SLOTLOG_CALLER_, __func__, SLOTLOG_NO_LIMIT, __VA_ARGS__))
/* A variable's value: SLOTLOG_VARIABLE("count", "%d", count). */
#  define SLOTLOG_VARIABLE(variableName, ...)                                                \
      SLOTLOG_AT_SITE_(SLOTLOG_ENTRY_VARIABLE, (variableName),                               \
                       __builtin_constant_p(variableName),                                   \
                       fnLOGVariable(SLOTLOG_CALLER_, slotlog_tested_, SLOTLOG_NO_LIMIT, __VA_ARGS__))
#  define SLOTLOG_COMMENT(text) \
      SLOTLOG_TEXT_AT_SITE_(SLOTLOG_ENTRY_COMMENT, (text), __builtin_constant_p(text))
/* An error with a code text: SLOTLOG_ERROR("E42", "disk full"). */
#  define SLOTLOG_ERROR(errorCode, message)                                               \
      SLOTLOG_AT_SITE_(SLOTLOG_ENTRY_ERROR, (const char*)0, 1,                            \
                       fnLOGErr(SLOTLOG_CALLER_, (errorCode), SLOTLOG_NO_LIMIT, (message), \
                                SLOTLOG_NO_LIMIT))
/* An error with a number: SLOTLOG_NUMERROR(errno, "open failed"). */
#  define SLOTLOG_NUMERROR(errorNumber, message)                                       \
      SLOTLOG_AT_SITE_(SLOTLOG_ENTRY_ERROR, (const char*)0, 1,                         \
                       fnLOGNumErr(SLOTLOG_CALLER_, (int32_t)(errorNumber), (message), \
                                   SLOTLOG_NO_LIMIT))
/* The entry of the enclosing function, whose name never changes. */
#  define SLOTLOG_ENTERED_() SLOTLOG_TEXT_AT_SITE_(SLOTLOG_ENTRY_FUNCTION, __func__, 1)

#else /* no statement expressions: every macro calls its entry operation */

#  define SLOTLOG_FUNCTION(functionName) \
      fnLOGFunction(SLOTLOG_CALLER_, (functionName), SLOTLOG_NO_LIMIT)
#  define SLOTLOG_PARAMS(...) \
      fnLOGFunctionParam(SLOTLOG_CALLER_, __func__, SLOTLOG_NO_LIMIT, __VA_ARGS__)
#  define SLOTLOG_VARIABLE(variableName, ...) \
      fnLOGVariable(SLOTLOG_CALLER_, (variableName), SLOTLOG_NO_LIMIT, __VA_ARGS__)
#  define SLOTLOG_COMMENT(text) fnLOGComment(SLOTLOG_CALLER_, (text), SLOTLOG_NO_LIMIT)
#  define SLOTLOG_ERROR(errorCode, message) \
      fnLOGErr(SLOTLOG_CALLER_, (errorCode), SLOTLOG_NO_LIMIT, (message), SLOTLOG_NO_LIMIT)
#  define SLOTLOG_NUMERROR(errorNumber, message) \
      fnLOGNumErr(SLOTLOG_CALLER_, (int32_t)(errorNumber), (message), SLOTLOG_NO_LIMIT)
#  define SLOTLOG_ENTERED_() SLOTLOG_FUNCTION(__func__)

#endif /* __GNUC__ || __clang__ */

/* First in a function body: logs the entry under the function's name. It
   is a declaration in both languages, so declarations may follow it in C89
   code too: in C++ of a slotlog::FunctionEntry, in C of a uint32_t holding
   the result, both named slotlogEntry_ and the line. */
#ifdef __cplusplus
#  define SLOTLOG_ENTER() ::slotlog::FunctionEntry SLOTLOG_ENTRY_NAME_(SLOTLOG_ENTERED_())
#else
#  define SLOTLOG_ENTER() uint32_t SLOTLOG_ENTRY_NAME_ SLOTLOG_UNUSED_ = SLOTLOG_ENTERED_()
#endif

#endif /* SLOTLOG_DISABLE */

#endif /* SLOTLOG_H */
