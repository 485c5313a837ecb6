#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace lumora::speech {

struct OrtTable;

/**
 * ONNX Runtime, loaded at run time from its shared library (the PyPI wheel's libonnxruntime.so, which
 * scripts/deps.sh installs into a virtual environment in the build folder), so that Lumora builds and runs
 * without it. One per process and library; never unloaded, because sessions and the runtime's own threads
 * may outlive any owner.
 */
class OnnxRuntime {
public:
    /**
     * The runtime the program uses: the library named by LUMORA_ONNXRUNTIME when that is set (empty or "none":
     * no runtime, which is how tests take it away), else the first of candidateLibraries() that loads. Loaded
     * once; later calls return the same runtime, or null with the same reason in error.
     */
    static std::shared_ptr<OnnxRuntime> shared(QString* error = nullptr);

    /** The runtime in the shared library at path; null with the reason in error when it does not load. */
    static std::shared_ptr<OnnxRuntime> load(const QString& path, QString* error);

    /**
     * Where the program looks for the library, in order: the virtual environments of the build folders
     * (the build tree's own, then the source tree's build/), then the system's libonnxruntime.so.1.
     */
    static QStringList candidateLibraries();

    /** The runtime's version, e.g. "1.32.0". */
    QString version() const { return m_version; }
    /** The library it was loaded from. */
    QString path() const { return m_path; }

    const OrtTable& api() const { return *m_api; }
    /** The process's runtime environment (one for all sessions). */
    void* env() const { return m_env; }
    void* cpuMemory() const { return m_cpuMemory; }

    OnnxRuntime(const OnnxRuntime&) = delete;
    OnnxRuntime& operator=(const OnnxRuntime&) = delete;

private:
    OnnxRuntime() = default;
    const OrtTable* m_api = nullptr;
    void* m_env = nullptr;
    void* m_cpuMemory = nullptr;
    QString m_version;
    QString m_path;
};

/**
 * One VITS model (the Piper voices) in a session of its own: phoneme ids in, mono float sound at the model's
 * rate out. Runs may come from several threads; cancel() aborts the runs under way from any thread, within a
 * few milliseconds (the runtime checks its terminate flag between operators).
 */
class VitsSession {
public:
    ~VitsSession();

    /**
     * The model in the .onnx file at modelPath with threads threads for its operators; null with the
     * runtime's message in error when the file is missing, is no ONNX model or lacks the VITS inputs
     * (input, input_lengths, scales).
     */
    static std::unique_ptr<VitsSession> open(std::shared_ptr<OnnxRuntime> runtime, const QString& modelPath,
                                             int threads, QString* error);

    /** Whether the model takes a speaker id (a model of several speakers). */
    bool takesSpeaker() const { return m_takesSpeaker; }

    /** The scales of one run: noise, length (above 1 is slower) and duration noise. */
    struct Scales {
        float noise = 0.667f;
        float length = 1.0f;
        float noiseW = 0.8f;
    };

    /**
     * The sound of ids, replacing out. Returns false with the runtime's message in error when the run
     * failed, and false with an empty error when cancel() stopped it.
     */
    bool run(const std::vector<std::int64_t>& ids, const Scales& scales, int speaker, std::vector<float>& out,
             QString* error, const void* owner = nullptr);

    /** Stops the runs under way of owner (all of them for null); later runs go ahead. */
    void cancel(const void* owner = nullptr);

private:
    VitsSession() = default;

    std::shared_ptr<OnnxRuntime> m_runtime;
    void* m_session = nullptr;
    QByteArray m_outputName;
    bool m_takesSpeaker = false;
    std::mutex m_mutex; // the run options of the runs under way
    std::vector<std::pair<void*, const void*>> m_running; // run options and owner of each run under way
    std::set<void*> m_cancelled;                          // of m_running, stopped by cancel()
};

} // namespace lumora::speech
