#include "onnxruntime.h"

#include "common/logging.h"
#include "speech/texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>

namespace lumora::speech {

// The runtime's C interface is a table of function pointers whose order the runtime keeps from version to
// version (new functions are only appended), asked for by the version of the interface the caller knows.
// Lumora declares the entries it calls at their places and leaves the others unnamed, so it builds without
// the runtime's headers. Version 11 (runtime 1.11) has every entry used here.
namespace {

constexpr std::uint32_t kApiVersion = 11;

using Status = void*;
enum : int { kErrorLevel = 3 };                        // OrtLoggingLevel: errors only
enum : int { kFloat = 1, kInt64 = 7 };                 // ONNXTensorElementDataType
enum : int { kDeviceAllocator = 0, kMemTypeDefault = 0 }; // OrtAllocatorType, OrtMemType
enum : int { kOptimizeAll = 99 };                     // GraphOptimizationLevel

struct OrtApiBase {
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

} // namespace

struct OrtTable {
    Status (*CreateStatus)(int code, const char* message);                            // 0
    int (*GetErrorCode)(const void* status);                                          // 1
    const char* (*GetErrorMessage)(const void* status);                               // 2
    Status (*CreateEnv)(int level, const char* id, void** env);                       // 3
    void* unused4_6[3];                                                               // 4-6
    Status (*CreateSession)(const void* env, const char* path, const void* options, void** session); // 7
    void* unused8;                                                                    // 8
    Status (*Run)(void* session, const void* runOptions, const char* const* inputNames, const void* const* inputs,
                  std::size_t inputCount, const char* const* outputNames, std::size_t outputCount,
                  void** outputs);                                                    // 9
    Status (*CreateSessionOptions)(void** options);                                   // 10
    void* unused11_18[8];                                                             // 11-18
    Status (*DisableCpuMemArena)(void* options);                                      // 19
    void* unused20_22[3];                                                             // 20-22
    Status (*SetSessionGraphOptimizationLevel)(void* options, int level);            // 23
    Status (*SetIntraOpNumThreads)(void* options, int threads);                       // 24
    Status (*SetInterOpNumThreads)(void* options, int threads);                       // 25
    void* unused26_29[4];                                                             // 26-29
    Status (*SessionGetInputCount)(const void* session, std::size_t* count);          // 30
    Status (*SessionGetOutputCount)(const void* session, std::size_t* count);         // 31
    void* unused32_35[4];                                                             // 32-35
    Status (*SessionGetInputName)(const void* session, std::size_t index, void* allocator, char** name);  // 36
    Status (*SessionGetOutputName)(const void* session, std::size_t index, void* allocator, char** name); // 37
    void* unused38;                                                                   // 38
    Status (*CreateRunOptions)(void** options);                                       // 39
    void* unused40_45[6];                                                             // 40-45
    Status (*RunOptionsSetTerminate)(void* options);                                  // 46
    void* unused47_48[2];                                                             // 47-48
    Status (*CreateTensorWithDataAsOrtValue)(const void* memory, void* data, std::size_t bytes,
                                             const std::int64_t* shape, std::size_t dims, int type,
                                             void** value);                           // 49
    void* unused50;                                                                   // 50
    Status (*GetTensorMutableData)(void* value, void** data);                         // 51
    void* unused52_63[12];                                                            // 52-63
    Status (*GetTensorShapeElementCount)(const void* info, std::size_t* count);       // 64
    Status (*GetTensorTypeAndShape)(const void* value, void** info);                  // 65
    void* unused66_68[3];                                                             // 66-68
    Status (*CreateCpuMemoryInfo)(int allocator, int memType, void** info);           // 69
    void* unused70_75[6];                                                             // 70-75
    Status (*AllocatorFree)(void* allocator, void* pointer);                          // 76
    void* unused77;                                                                   // 77
    Status (*GetAllocatorWithDefaultOptions)(void** allocator);                       // 78
    void* unused79_91[13];                                                            // 79-91
    void (*ReleaseEnv)(void*);                                                        // 92
    void (*ReleaseStatus)(void*);                                                     // 93
    void (*ReleaseMemoryInfo)(void*);                                                 // 94
    void (*ReleaseSession)(void*);                                                    // 95
    void (*ReleaseValue)(void*);                                                      // 96
    void (*ReleaseRunOptions)(void*);                                                 // 97
    void (*ReleaseTypeInfo)(void*);                                                   // 98
    void (*ReleaseTensorTypeAndShapeInfo)(void*);                                     // 99
    void (*ReleaseSessionOptions)(void*);                                             // 100
};

static_assert(offsetof(OrtTable, Run) == 9 * sizeof(void*));
static_assert(offsetof(OrtTable, DisableCpuMemArena) == 19 * sizeof(void*));
static_assert(offsetof(OrtTable, SetSessionGraphOptimizationLevel) == 23 * sizeof(void*));
static_assert(offsetof(OrtTable, SessionGetInputName) == 36 * sizeof(void*));
static_assert(offsetof(OrtTable, RunOptionsSetTerminate) == 46 * sizeof(void*));
static_assert(offsetof(OrtTable, CreateTensorWithDataAsOrtValue) == 49 * sizeof(void*));
static_assert(offsetof(OrtTable, GetTensorShapeElementCount) == 64 * sizeof(void*));
static_assert(offsetof(OrtTable, CreateCpuMemoryInfo) == 69 * sizeof(void*));
static_assert(offsetof(OrtTable, AllocatorFree) == 76 * sizeof(void*));
static_assert(offsetof(OrtTable, GetAllocatorWithDefaultOptions) == 78 * sizeof(void*));
static_assert(offsetof(OrtTable, ReleaseEnv) == 92 * sizeof(void*));
static_assert(offsetof(OrtTable, ReleaseSessionOptions) == 100 * sizeof(void*));

namespace {

/** The message of status, which is released; empty for success (a null status). */
QString takeMessage(const OrtTable& api, Status status)
{
    if (!status)
        return {};
    QString message = QString::fromUtf8(api.GetErrorMessage(status)).trimmed();
    api.ReleaseStatus(status);
    if (message.isEmpty())
        message = QStringLiteral("error");
    return message;
}

#ifndef LUMORA_BUILD_DIR
#define LUMORA_BUILD_DIR ""
#endif
#ifndef LUMORA_SOURCE_DIR
#define LUMORA_SOURCE_DIR ""
#endif

/** The runtime libraries a virtual environment at venv holds, newest Python first. */
QStringList librariesIn(const QString& venv)
{
    QStringList result;
    const QDir lib(venv + QStringLiteral("/lib"));
    QStringList pythons = lib.entryList({QStringLiteral("python3*")}, QDir::Dirs, QDir::Name | QDir::Reversed);
    for (const QString& python : pythons) {
        const QDir capi(lib.filePath(python) + QStringLiteral("/site-packages/onnxruntime/capi"));
        for (const QString& name : capi.entryList({QStringLiteral("libonnxruntime.so*")}, QDir::Files, QDir::Name))
            result.append(capi.filePath(name));
    }
    return result;
}

} // namespace

QStringList OnnxRuntime::candidateLibraries()
{
    QStringList result;
    for (const QString& build : {QStringLiteral(LUMORA_BUILD_DIR), QStringLiteral(LUMORA_SOURCE_DIR "/build")}) {
        if (build.isEmpty() || build == QLatin1String("/build"))
            continue;
        for (const QString& library : librariesIn(build + QStringLiteral("/venv"))) {
            if (!result.contains(library))
                result.append(library);
        }
    }
    result.append(QStringLiteral("libonnxruntime.so.1"));
    return result;
}

std::shared_ptr<OnnxRuntime> OnnxRuntime::load(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::shared_ptr<OnnxRuntime> {
        if (error)
            *error = speechtexts::runtimeNotLoaded(path, why);
        return nullptr;
    };
    // Kept loaded to the end of the process: the runtime's threads and sessions must never lose their code.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(QString::fromLocal8Bit(dlerror()));
    using GetApiBase = const OrtApiBase* (*)();
    auto getBase = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
    const OrtApiBase* base = getBase ? getBase() : nullptr;
    if (!base)
        return fail(QStringLiteral("no OrtGetApiBase"));
    const auto* api = static_cast<const OrtTable*>(base->GetApi(kApiVersion));
    if (!api)
        return fail(QStringLiteral("no C interface of version %1").arg(kApiVersion));
    // A status made and read back: the entries are where this table expects them.
    Status probe = api->CreateStatus(1, "probe");
    const bool consistent = probe && api->GetErrorCode(probe) == 1 && qstrcmp(api->GetErrorMessage(probe), "probe") == 0;
    if (probe)
        api->ReleaseStatus(probe);
    if (!consistent)
        return fail(QStringLiteral("unexpected C interface"));

    std::shared_ptr<OnnxRuntime> runtime(new OnnxRuntime);
    runtime->m_api = api;
    runtime->m_path = path;
    runtime->m_version = QString::fromUtf8(base->GetVersionString());
    if (QString why = takeMessage(*api, api->CreateEnv(kErrorLevel, "lumora", &runtime->m_env)); !why.isEmpty())
        return fail(why);
    if (QString why = takeMessage(*api, api->CreateCpuMemoryInfo(kDeviceAllocator, kMemTypeDefault, &runtime->m_cpuMemory));
        !why.isEmpty())
        return fail(why);
    return runtime;
}

std::shared_ptr<OnnxRuntime> OnnxRuntime::shared(QString* error)
{
    static std::mutex mutex;
    static bool tried = false;
    static std::shared_ptr<OnnxRuntime> runtime;
    static QString reason;
    std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        QStringList candidates;
        if (qEnvironmentVariableIsSet("LUMORA_ONNXRUNTIME")) {
            const QString chosen = qEnvironmentVariable("LUMORA_ONNXRUNTIME");
            if (!chosen.isEmpty() && chosen != QLatin1String("none"))
                candidates.append(chosen);
        } else {
            candidates = candidateLibraries();
        }
        QStringList reasons;
        for (const QString& candidate : candidates) {
            QString why;
            runtime = load(candidate, &why);
            if (runtime)
                break;
            reasons.append(why);
        }
        if (!runtime) {
            reason = candidates.isEmpty() ? speechtexts::runtimeMissing() : reasons.constLast();
            qCInfo(lcSpeech).noquote() << "natural voices:" << reason;
        } else {
            qCInfo(lcSpeech).noquote() << "natural voices: ONNX Runtime" << runtime->version() << "from" << runtime->path();
        }
    }
    if (!runtime && error)
        *error = reason;
    return runtime;
}

VitsSession::~VitsSession()
{
    if (m_session)
        m_runtime->api().ReleaseSession(m_session);
}

std::unique_ptr<VitsSession> VitsSession::open(std::shared_ptr<OnnxRuntime> runtime, const QString& modelPath,
                                               int threads, QString* error)
{
    auto fail = [&](const QString& why) -> std::unique_ptr<VitsSession> {
        if (error)
            *error = speechtexts::modelNotLoaded(modelPath, why);
        return nullptr;
    };
    if (!runtime)
        return fail(speechtexts::runtimeMissing());
    if (!QFileInfo(modelPath).isFile())
        return fail(speechtexts::noSuchFile());
    const OrtTable& api = runtime->api();
    void* options = nullptr;
    if (QString why = takeMessage(api, api.CreateSessionOptions(&options)); !why.isEmpty())
        return fail(why);
    QString why = takeMessage(api, api.SetIntraOpNumThreads(options, std::max(1, threads)));
    if (why.isEmpty())
        why = takeMessage(api, api.SetInterOpNumThreads(options, 1));
    if (why.isEmpty())
        why = takeMessage(api, api.SetSessionGraphOptimizationLevel(options, kOptimizeAll));
    // Without the arena the memory of a long sentence goes back after its run, instead of staying reserved for
    // the longest sentence seen.
    if (why.isEmpty())
        why = takeMessage(api, api.DisableCpuMemArena(options));
    std::unique_ptr<VitsSession> session(new VitsSession);
    session->m_runtime = runtime;
    if (why.isEmpty())
        why = takeMessage(api, api.CreateSession(runtime->env(), QFile::encodeName(modelPath).constData(), options,
                                                 &session->m_session));
    api.ReleaseSessionOptions(options);
    if (!why.isEmpty())
        return fail(why);

    void* allocator = nullptr;
    if (QString failure = takeMessage(api, api.GetAllocatorWithDefaultOptions(&allocator)); !failure.isEmpty())
        return fail(failure);
    auto names = [&](bool inputs) {
        QList<QByteArray> result;
        std::size_t count = 0;
        if (!takeMessage(api, inputs ? api.SessionGetInputCount(session->m_session, &count)
                                     : api.SessionGetOutputCount(session->m_session, &count))
                 .isEmpty())
            return result;
        for (std::size_t i = 0; i < count; ++i) {
            char* name = nullptr;
            if (!takeMessage(api, inputs ? api.SessionGetInputName(session->m_session, i, allocator, &name)
                                         : api.SessionGetOutputName(session->m_session, i, allocator, &name))
                     .isEmpty())
                continue;
            result.append(QByteArray(name));
            takeMessage(api, api.AllocatorFree(allocator, name));
        }
        return result;
    };
    const QList<QByteArray> inputs = names(true);
    const QList<QByteArray> outputs = names(false);
    for (const char* needed : {"input", "input_lengths", "scales"}) {
        if (!inputs.contains(QByteArray(needed)))
            return fail(speechtexts::notAVitsModel());
    }
    if (outputs.isEmpty())
        return fail(speechtexts::notAVitsModel());
    session->m_takesSpeaker = inputs.contains(QByteArrayLiteral("sid"));
    session->m_outputName = outputs.constFirst();
    return session;
}

bool VitsSession::run(const std::vector<std::int64_t>& ids, const Scales& scales, int speaker,
                      std::vector<float>& out, QString* error, const void* owner)
{
    out.clear();
    const OrtTable& api = m_runtime->api();
    std::vector<std::int64_t> input = ids;
    std::int64_t length = static_cast<std::int64_t>(input.size());
    float scaleValues[3] = {scales.noise, scales.length, scales.noiseW};
    std::int64_t speakerId = speaker;
    const std::int64_t inputShape[2] = {1, length};
    const std::int64_t oneShape[1] = {1};
    const std::int64_t scalesShape[1] = {3};

    std::vector<void*> values;
    auto release = [&] {
        for (void* value : values)
            api.ReleaseValue(value);
        values.clear();
    };
    auto tensor = [&](void* data, std::size_t bytes, const std::int64_t* shape, std::size_t dims, int type) {
        void* value = nullptr;
        QString why = takeMessage(api, api.CreateTensorWithDataAsOrtValue(m_runtime->cpuMemory(), data, bytes, shape,
                                                                          dims, type, &value));
        if (why.isEmpty())
            values.push_back(value);
        return why;
    };
    QString why = tensor(input.data(), input.size() * sizeof(std::int64_t), inputShape, 2, kInt64);
    if (why.isEmpty())
        why = tensor(&length, sizeof length, oneShape, 1, kInt64);
    if (why.isEmpty())
        why = tensor(scaleValues, sizeof scaleValues, scalesShape, 1, kFloat);
    if (why.isEmpty() && m_takesSpeaker)
        why = tensor(&speakerId, sizeof speakerId, oneShape, 1, kInt64);
    void* runOptions = nullptr;
    if (why.isEmpty())
        why = takeMessage(api, api.CreateRunOptions(&runOptions));
    if (!why.isEmpty()) {
        release();
        if (error)
            *error = why;
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_running.emplace_back(runOptions, owner);
    }
    const char* inputNames[4] = {"input", "input_lengths", "scales", "sid"};
    const char* outputNames[1] = {m_outputName.constData()};
    void* output = nullptr;
    Status status = api.Run(m_session, runOptions, inputNames, values.data(), values.size(), outputNames, 1, &output);
    bool cancelled;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_running, [&](const auto& run) { return run.first == runOptions; });
        cancelled = m_cancelled.erase(runOptions) > 0;
    }
    api.ReleaseRunOptions(runOptions);
    release();
    why = takeMessage(api, status);
    if (why.isEmpty() && output) {
        void* info = nullptr;
        std::size_t count = 0;
        void* data = nullptr;
        why = takeMessage(api, api.GetTensorTypeAndShape(output, &info));
        if (why.isEmpty()) {
            why = takeMessage(api, api.GetTensorShapeElementCount(info, &count));
            api.ReleaseTensorTypeAndShapeInfo(info);
        }
        if (why.isEmpty())
            why = takeMessage(api, api.GetTensorMutableData(output, &data));
        if (why.isEmpty() && data)
            out.assign(static_cast<const float*>(data), static_cast<const float*>(data) + count);
    }
    if (output)
        api.ReleaseValue(output);
    if (cancelled) {
        out.clear();
        if (error)
            error->clear();
        return false;
    }
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void VitsSession::cancel(const void* owner)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [options, runOwner] : m_running) {
        if (owner && runOwner != owner)
            continue;
        takeMessage(m_runtime->api(), m_runtime->api().RunOptionsSetTerminate(options));
        m_cancelled.insert(options);
    }
}

} // namespace lumora::speech
