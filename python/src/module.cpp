// The compiled half of the Python package: arrays in and out of the image model, and the calls
// into the engine and the jobs with the GIL released. Settings arrive as Python values and go
// straight into the engine's settings through the checks ortax-cli's option tables use
// (frontend/setting_checks.h); a refusal names the Python keyword and the value given.
//
// Images arrive here as uint8 arrays, H x W or H x W x 3: the package's Python side turns every
// other array into one first (ortax/_images.py).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/lines_format.h"
#include "document/ortax_doc.h"
#include "engine/line_finder.h"
#include "engine/line_transform.h"
#include "frontend/cli_parse.h"
#include "frontend/command_settings.h"
#include "frontend/picture_steps.h"
#include "frontend/setting_table.h"
#include "image/dib.h"
#include "image/grey_dib.h"
#include "import/picture_export.h"
#include "jobs/extreme_readout.h"
#include "jobs/memory_job_host.h"
#include "jobs/transform_job.h"

#ifndef ORTAX_VERSION
#error "ORTAX_VERSION comes from the CMake project's VERSION"
#endif

namespace py = pybind11;

namespace {

std::string Repr(py::handle value) {
    return py::repr(value).cast<std::string>();
}

std::string TypeName(py::handle value) {
    return py::type::of(value).attr("__name__").cast<std::string>();
}

[[noreturn]] void ThrowOs(const std::string& message) {
    PyErr_SetString(IsOutOfMemoryReason(message) ? PyExc_MemoryError : PyExc_OSError,
                    message.c_str());
    throw py::error_already_set();
}

[[noreturn]] void ThrowMemory(const std::string& message) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
}

// ---- The GIL ----

bool Finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// Releases the GIL for its lifetime. Taking it back while the interpreter is ending would end
// this thread from inside a destructor (which aborts the process), so a thread that finishes
// its work after the interpreter began to end waits here for the process to go.
class ReleaseGil {
public:
    ReleaseGil() : m_state(PyEval_SaveThread()) {}
    ~ReleaseGil() {
        while (Finalizing())
            std::this_thread::sleep_for(std::chrono::seconds(1));
        PyEval_RestoreThread(m_state);
    }
    ReleaseGil(const ReleaseGil&) = delete;
    ReleaseGil& operator=(const ReleaseGil&) = delete;

private:
    PyThreadState* m_state;
};

// ---- Settings from Python values ----

// One call's settings: each keyword's value checked and converted, or a ValueError (a value of
// the right kind that is refused) or TypeError (a value of the wrong kind) naming the keyword.
class Keywords {
public:
    explicit Keywords(std::string cmd) : m_cmd(std::move(cmd)) {}

    [[noreturn]] void Refuse(const std::string& name, const std::string& what,
                             py::handle value) const {
        throw py::value_error(m_cmd + ": " + name + " " + what + ", not " + Repr(value));
    }
    [[noreturn]] void WrongType(const std::string& name, const std::string& what,
                                py::handle value) const {
        throw py::type_error(m_cmd + ": " + name + " " + what + ", not " + TypeName(value) + " " +
                             Repr(value));
    }
    [[noreturn]] void Fail(const std::string& why) const {
        throw py::value_error(m_cmd + ": " + why);
    }

    // A whole number: an int (numpy's too) or a float without a fraction; bool and text are
    // of the wrong kind. what says what the setting wants, for the refusal.
    long long Whole(const std::string& name, py::handle v, const std::string& what) const {
        if (PyBool_Check(v.ptr()) || PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()))
            WrongType(name, what, v);
        if (PyIndex_Check(v.ptr())) {
            py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
            if (!index) throw py::error_already_set();
            int overflow = 0;
            const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow != 0) Refuse(name, what, v);
            return n;
        }
        if (PyFloat_Check(v.ptr()) || py::hasattr(v, "__float__")) {
            const double d = py::float_(py::reinterpret_borrow<py::object>(v));
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
                Refuse(name, what, v);
            return static_cast<long long>(d);
        }
        WrongType(name, what, v);
    }

    // A real number (an int, a float, numpy's); what says what the setting wants.
    double Real(const std::string& name, py::handle v, const std::string& what) const {
        if (PyBool_Check(v.ptr()) || PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) ||
            !(PyFloat_Check(v.ptr()) || PyIndex_Check(v.ptr()) || py::hasattr(v, "__float__")))
            WrongType(name, what, v);
        return py::float_(py::reinterpret_borrow<py::object>(v));
    }

    // A setting by its row: the value converted by the row's kind, then checked and stored by
    // the row, as the command line's word is (Setting::Set).
    // bStrict: the default is checked too (a row whose default stands for an automatic value,
    // which Python gives as None).
    template <class S>
    void Take(const Setting<S>& row, py::handle v, S* pSettings, bool bStrict = false) const {
        double d = 0.0;
        switch (row.kind) {
            case SettingKind::kFlag:
                d = Flag(row.name, v) ? 1.0 : 0.0;
                break;
            case SettingKind::kWords: {
                const std::string what = WordsWanted(row);
                if (!PyUnicode_Check(v.ptr())) WrongType(row.name, what, v);
                const SettingWord* w = row.Word(v.cast<std::string>());
                if (!w) Refuse(row.name, what, v);
                d = w->value;
                break;
            }
            case SettingKind::kWordList:
                d = WordList(row, v);
                break;
            case SettingKind::kWhole:
                d = static_cast<double>(Whole(row.name, v, row.wants));
                break;
            case SettingKind::kNumber:
                d = Real(row.name, v, row.wants);
                break;
        }
        std::string what = bStrict ? row.Check(d) : row.Set(*pSettings, d);
        if (!what.empty()) Refuse(row.name, what, v);
        if (bStrict) row.Put(*pSettings, d);
    }

    // A word of the row's list, or several as a sequence or a comma list ("dark,edges"), each
    // once: the sum of their bits.
    template <class S>
    double WordList(const Setting<S>& row, py::handle v) const {
        const std::string what = "wants one or more of " + WordsWanted(row).substr(3) +
                                 " (a word, a comma list or a sequence), each once";
        std::vector<std::string> words;
        if (PyUnicode_Check(v.ptr())) {
            std::string text = v.cast<std::string>();
            for (std::size_t start = 0;;) {
                const std::size_t comma = text.find(',', start);
                words.push_back(text.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (PySequence_Check(v.ptr()) && !PyBytes_Check(v.ptr())) {
            for (const py::handle item : py::reinterpret_borrow<py::sequence>(v)) {
                if (!PyUnicode_Check(item.ptr())) WrongType(row.name, what, v);
                words.push_back(item.cast<std::string>());
            }
        } else {
            WrongType(row.name, what, v);
        }
        int bits = 0;
        for (const std::string& word : words) {
            const SettingWord* w = row.Word(word);
            const int bit = w ? w->value : 0;
            if (bit == 0 || (bits & bit) != 0) Refuse(row.name, what, v);
            bits |= bit;
        }
        if (bits == 0) Refuse(row.name, what, v);
        return bits;
    }

    // "is 'distance' or 'intercept'": the row's words as Python writes them.
    template <class S>
    static std::string WordsWanted(const Setting<S>& row) {
        std::string what = "is ";
        for (std::size_t k = 0; k < row.words.size(); ++k) {
            if (k) what += k + 1 == row.words.size() ? " or " : ", ";
            what += "'" + std::string(row.words[k].word) + "'";
        }
        return what;
    }

    bool Flag(const std::string& name, py::handle v) const {
        if (!PyBool_Check(v.ptr()) && !py::isinstance(v, NumpyBool()))
            WrongType(name, "is True or False", v);
        return py::bool_(py::reinterpret_borrow<py::object>(v));
    }

    // One of a code's words.
    int Word(const std::string& name, py::handle v, bool (*parse)(const std::string&, int*),
             const std::string& what) const {
        if (!PyUnicode_Check(v.ptr())) WrongType(name, what, v);
        int code = 0;
        if (!parse(v.cast<std::string>(), &code)) Refuse(name, what, v);
        return code;
    }

    // n whole numbers in a sequence (a tuple, list or array).
    std::vector<int> Wholes(const std::string& name, py::handle v, std::size_t n,
                            const std::string& what) const {
        if (PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || !PySequence_Check(v.ptr()))
            WrongType(name, what, v);
        const py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
        if (seq.size() != n) Refuse(name, what, v);
        std::vector<int> out;
        for (std::size_t k = 0; k < n; ++k) {
            const py::object item = seq[k];
            if (PyBool_Check(item.ptr()) || PyUnicode_Check(item.ptr()) ||
                !(PyIndex_Check(item.ptr()) || py::hasattr(item, "__float__")))
                WrongType(name, what, v);
            long long x = 0;
            try {
                x = Whole(name, item, what);
            } catch (const py::value_error&) {
                Refuse(name, what, v);
            }
            if (x < INT_MIN || x > INT_MAX) Refuse(name, what, v);
            out.push_back(static_cast<int>(x));
        }
        return out;
    }

    // (x, y) in whole pixels.
    CPoint Point(const std::string& name, py::handle v) const {
        const std::vector<int> p = Wholes(name, v, 2, "wants (x, y) in whole pixels");
        return {p[0], p[1]};
    }

    // (left, top, right, bottom) in whole pixels, at least 4 x 4, as a dragged range.
    CRect Range(const std::string& name, py::handle v) const {
        const std::vector<int> r =
            Wholes(name, v, 4, "wants (left, top, right, bottom) in whole pixels");
        CRect rc(r[0], r[1], r[2], r[3]);
        rc.NormalizeRect();
        if (rc.Width64() < 4 || rc.Height64() < 4) Refuse(name, "must be at least 4 x 4 pixels", v);
        return rc;
    }

    const std::string& Cmd() const { return m_cmd; }

private:
    static py::handle NumpyBool() {
        static py::object t = py::module_::import("numpy").attr("bool_");
        return t;
    }
    std::string m_cmd;
};

std::string PixelsFrom(py::handle path) {
    return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

// The frame: both points given, or neither (the automatic ones on that size, refused on a
// picture too small for them, as ortax-cli refuses it).
void Frame(const Keywords& k, py::handle origin, py::handle axis, const CSize& size,
           CPoint* pOrigin, CPoint* pAxis) {
    if (origin.is_none() != axis.is_none()) k.Fail("give origin and axis together, or neither");
    AxisArgs given;
    if (!origin.is_none()) {
        given.origin = k.Point("origin", origin);
        given.axis = k.Point("axis", axis);
    }
    const std::string tooSmall = ResolveAxis(given, size, pOrigin, pAxis);
    if (!tooSmall.empty()) k.Fail(tooSmall);
}

// Each row of the table whose Python name is a key of settings, into *pSettings; a key of no
// row is a TypeError (the package passes only its keywords).
template <class S>
void TakeRows(const Keywords& k, const std::vector<Setting<S>>& table, const py::dict& settings,
              S* pSettings, std::size_t* pTaken) {
    for (const Setting<S>& row : table) {
        if (!settings.contains(row.name)) continue;
        const py::handle v = settings[py::str(row.name)];
        // None: the automatic value a row's default stands for; any number is checked.
        if (!(v.is_none() && row.sheet.bAuto)) k.Take(row, v, pSettings, row.sheet.bAuto);
        ++*pTaken;
    }
}

void RefuseUnknown(const Keywords& k, const py::dict& settings, std::size_t nTaken) {
    if (settings.size() == nTaken) return;
    throw py::type_error(k.Cmd() + ": settings of no row among " +
                         py::repr(settings.attr("keys")()).cast<std::string>());
}

// threads: 0 (the default) is every core; else what --threads takes.
int ThreadsFrom(const Keywords& k, py::handle threads) {
    TransformSettings t;
    k.Take(ThreadSetting(), threads, &t);
    return t.nThreads;
}

// ---- Arrays and images ----

// Grey pictures (a colour table of greys) as H x W, everything else as H x W x 3 RGB.
py::array_t<std::uint8_t> DibToArray(const CDib& dib) {
    const int w = dib.GetWidth(), h = dib.GetHeight();
    const bool grey = IsGreyTable(dib);
    std::vector<py::ssize_t> shape{h, w};
    if (!grey) shape.push_back(3);
    py::array_t<std::uint8_t> out(shape);
    std::uint8_t* p = out.mutable_data();
    {
        ReleaseGil release;
        std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            dib.ColorRows(CRect(0, y, w, y + 1), row.data(), w);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = row[x];  // 0x00RRGGBB
                if (grey) {
                    *p++ = static_cast<std::uint8_t>(c >> 16);
                } else {
                    *p++ = static_cast<std::uint8_t>(c >> 16);
                    *p++ = static_cast<std::uint8_t>(c >> 8);
                    *p++ = static_cast<std::uint8_t>(c);
                }
            }
        }
    }
    return out;
}

CDibPtr ReadPath(py::handle path) {
    const std::string p = PixelsFrom(path);
    std::string error;
    CDibPtr dib;
    {
        ReleaseGil release;
        dib = ReadPictureFile(p, &error);
    }
    if (!dib) ThrowOs(error);
    return dib;
}

// An image argument: a path (str or os.PathLike) read from its file, or a uint8 array of
// H x W grey or H x W x 3 RGB levels, read where it lies, whatever its strides.
CDibPtr ImageArgument(const std::string& cmd, py::handle image) {
    if (py::isinstance<py::str>(image) ||
        py::isinstance(image, py::module_::import("os").attr("PathLike")))
        return ReadPath(image);
    if (!py::isinstance<py::array>(image))
        throw py::type_error(cmd + ": the image is a path or an array, not " + TypeName(image));
    const py::array a = py::reinterpret_borrow<py::array>(image);
    const bool rgb = a.ndim() == 3;
    const py::dtype dt = a.dtype();
    if (!(a.ndim() == 2 || (rgb && a.shape(2) == 3)) || dt.kind() != 'u' || dt.itemsize() != 1)
        throw py::type_error(cmd + ": the image array is uint8, H x W or H x W x 3, not " +
                             Repr(dt) + " of shape " + Repr(a.attr("shape")));
    if (a.shape(0) > INT32_MAX || a.shape(1) > INT32_MAX || a.shape(0) == 0 || a.shape(1) == 0)
        throw py::value_error(cmd + ": the image array is empty or too large");
    const int h = static_cast<int>(a.shape(0)), w = static_cast<int>(a.shape(1));
    CDibPtr dib = rgb ? CDib::CreateDib({w, h}, 24) : CreateGreyDib({w, h});
    if (!dib) throw std::bad_alloc();
    const auto* base = static_cast<const char*>(a.data());
    const py::ssize_t sy = a.strides(0), sx = a.strides(1), sc = rgb ? a.strides(2) : 0;
    {
        ReleaseGil release;
        for (int y = 0; y < h; ++y) {
            BYTE* row = dib->RowAddress(y);
            const char* src = base + y * sy;
            for (int x = 0; x < w; ++x) {
                const char* px = src + x * sx;
                if (rgb) {
                    // BMP rows hold blue, green, red.
                    row[3 * x + 0] = static_cast<BYTE>(px[2 * sc]);
                    row[3 * x + 1] = static_cast<BYTE>(px[sc]);
                    row[3 * x + 2] = static_cast<BYTE>(px[0]);
                } else {
                    row[x] = static_cast<BYTE>(px[0]);
                }
            }
        }
    }
    return dib;
}

// ---- Long calls ----

// The stop words of the calls running now, by the Python thread that made them, so that a
// batch can stop its own workers' calls.
std::mutex g_runningLock;
std::multimap<unsigned long, std::atomic<int>*> g_running;

class RunningCall {
public:
    explicit RunningCall(std::atomic<int>* pStop) : m_thread(PyThread_get_thread_ident()) {
        std::lock_guard lock(g_runningLock);
        m_it = g_running.emplace(m_thread, pStop);
    }
    ~RunningCall() {
        std::lock_guard lock(g_runningLock);
        g_running.erase(m_it);
    }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    unsigned long m_thread;
    std::multimap<unsigned long, std::atomic<int>*>::iterator m_it;
};

// Sets the stop word of every call the given threads are running; the count stopped.
int StopThreads(const std::vector<unsigned long>& threads) {
    std::lock_guard lock(g_runningLock);
    int n = 0;
    for (unsigned long t : threads) {
        auto [first, last] = g_running.equal_range(t);
        for (auto it = first; it != last; ++it, ++n)
            it->second->store(2);
    }
    return n;
}

// The worker of one long call; however the caller leaves (an exception, or its thread ended
// under it), the worker is stopped and joined first, for it reads the caller's data.
class Worker {
public:
    Worker(std::atomic<int>& nStop, std::function<void()> body)
        : m_nStop(nStop), m_thread(std::move(body)) {}
    ~Worker() { Join(true); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void Join(bool bStop) {
        if (!m_thread.joinable()) return;
        if (bStop) m_nStop.store(2);
        m_thread.join();
    }

private:
    std::atomic<int>& m_nStop;
    std::thread m_thread;
};

// Runs work on a thread of its own with the GIL released, and looks at Python's signals
// every 25 ms meanwhile: a KeyboardInterrupt (or any exception a signal handler raises) sets
// the stop word, waits for the engine to reach its next checkpoint and is raised here. A stop
// word set from elsewhere (a batch being interrupted) ends the call with KeyboardInterrupt too.
void RunInterruptible(std::atomic<int>& nStop, const std::function<void()>& work) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    } s;
    auto body = [&] {
        try {
            work();
        } catch (...) {
            s.error = std::current_exception();
        }
        std::lock_guard lock(s.m);
        s.done = true;
        s.cv.notify_all();
    };
    const RunningCall running(&nStop);
    std::optional<Worker> worker;
    try {
        worker.emplace(nStop, body);
    } catch (const std::system_error&) {
        // No thread to spare: run here, without Ctrl-C.
        ReleaseGil release;
        body();
    }
    if (worker) {
        for (;;) {
            bool finished;
            {
                ReleaseGil release;
                std::unique_lock lock(s.m);
                finished =
                    s.cv.wait_for(lock, std::chrono::milliseconds(25), [&] { return s.done; });
            }
            if (finished) break;
            if (PyErr_CheckSignals() != 0) {
                {
                    ReleaseGil release;
                    worker->Join(true);
                }
                throw py::error_already_set();
            }
        }
        ReleaseGil release;
        worker->Join(false);
    }
    if (s.error) std::rethrow_exception(s.error);
    if (nStop.load() != 0) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
}

// ---- The functions ----

void RaiseTransformOutcome(const std::string& cmd, const TransformResult& r) {
    if (r.status == TransformStatus::kRefused) throw py::value_error(cmd + ": " + r.message);
    if (r.status == TransformStatus::kFailed) ThrowMemory(cmd + ": " + r.message);
}

// The grey level of every pixel, whatever the result's depth: every channel holds it.
py::array_t<std::uint8_t> ResultLevels(const CDib& result) {
    const int w = result.GetWidth(), h = result.GetHeight();
    py::array_t<std::uint8_t> out({h, w});
    std::uint8_t* p = out.mutable_data();
    ReleaseGil release;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        result.ColorRows(CRect(0, y, w, y + 1), row.data(), w);
        for (const std::uint32_t c : row)
            *p++ = static_cast<std::uint8_t>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
    }
    return out;
}

py::tuple PointTuple(const CPoint& p) {
    return py::make_tuple(p.x, p.y);
}

// (result array, origin, axis point): the frame as used, for the package's records.
py::tuple Transform(py::handle image, py::handle origin, py::handle axis, const py::dict& settings,
                    py::handle threads, py::handle raw) {
    const Keywords k("transform");
    TransformParams params;
    std::size_t nTaken = 0;
    TakeRows(k, TransformSettingTable(), settings, &params, &nTaken);
    RefuseUnknown(k, settings, nTaken);
    const int nThreads = ThreadsFrom(k, threads);
    const bool bRaw = k.Flag("raw", raw);
    if (origin.is_none() != axis.is_none()) k.Fail("give origin and axis together, or neither");
    CDibPtr original = ImageArgument(k.Cmd(), image);
    CPoint ptOrigin, ptAxis;
    Frame(k, origin, axis, original->GetSize(), &ptOrigin, &ptAxis);
    std::atomic<int> nStop{0};
    if (bRaw) {
        const int nBits = ResultBitCount(*original);
        if (nBits == 0) throw std::bad_alloc();
        py::array_t<double> out({original->GetHeight(), original->GetWidth()});
        double* p = out.mutable_data();
        TransformResult r;
        RunInterruptible(nStop, [&] {
            r = RunLineTransformValues(*original, nBits, ptOrigin, ptAxis, params, p, nStop,
                                       nullptr, nThreads);
        });
        RaiseTransformOutcome(k.Cmd(), r);
        return py::make_tuple(out, PointTuple(ptOrigin), PointTuple(ptAxis));
    }
    PictureTransform r;
    RunInterruptible(nStop, [&] {
        r = TransformPicture(*original, ptOrigin, ptAxis, params, nStop, nullptr, nThreads);
    });
    RaiseTransformOutcome(k.Cmd(), r.outcome);
    return py::make_tuple(ResultLevels(*r.result), PointTuple(ptOrigin), PointTuple(ptAxis));
}

// A result image into a job host, with its range checked to lie inside.
CMemoryJobHost& HostWith(const Keywords& k, CMemoryJobHost& host, py::handle image,
                         py::handle range) {
    std::optional<CRect> rc;
    if (!range.is_none()) rc = k.Range("range", range);
    host.m_pDibResult = ImageArgument(k.Cmd(), image);
    const int w = host.m_pDibResult->GetWidth(), h = host.m_pDibResult->GetHeight();
    if (rc) {
        if (!(rc->left >= 0 && rc->top >= 0 && rc->right <= w && rc->bottom <= h))
            k.Refuse(
                "range",
                "must lie inside the " + std::to_string(w) + " x " + std::to_string(h) + " image",
                range);
        host.m_rcRange = *rc;
    }
    return host;
}

py::array Rewrite(const std::string& cmd, int nJob, py::handle image, py::handle range,
                  py::handle n) {
    const Keywords k(cmd);
    CMemoryJobHost host;
    if (nJob == JOB_POWER) {
        host.m_dPowerN = k.Real("n", n, "wants a number");
        if (!std::isfinite(host.m_dPowerN)) k.Refuse("n", "wants a number", n);
    }
    HostWith(k, host, image, range);
    {
        ReleaseGil release;
        RunJobHeadless(host, nJob);
    }
    return DibToArray(*host.m_pDibResult);
}

py::tuple Profiles(py::handle image, py::handle range, py::handle method) {
    const Keywords k("profiles");
    CMemoryJobHost host;
    host.m_nProfileMethod =
        k.Word("method", method, ParseProfileMethod, "is 'sum', 'min' or 'max'");
    HostWith(k, host, image, range);
    const int w = host.m_pDibResult->GetWidth(), h = host.m_pDibResult->GetHeight();
    // The profile arrays take the original's width; here the result stands for it.
    host.m_pDibOriginal = CDib::CloneDib(host.m_pDibResult->GetSize(), host.m_pDibResult.get());
    if (!host.m_pDibOriginal) throw std::bad_alloc();
    {
        ReleaseGil release;
        RunJobHeadless(host, JOB_PROFILE);
    }
    py::array_t<std::int32_t> x(w), y(h);
    if (host.m_pnProfileX) std::copy_n(host.m_pnProfileX.get(), w, x.mutable_data());
    if (host.m_pnProfileY) std::copy_n(host.m_pnProfileY.get(), h, y.mutable_data());
    return py::make_tuple(x, y);
}

py::dict Extreme(py::handle image, py::handle range, py::handle method, py::handle origin,
                 py::handle axis, py::handle mode) {
    const Keywords k("extreme");
    CMemoryJobHost host;
    host.m_nProfileMethod =
        k.Word("method", method, ParseProfileMethod, "is 'sum', 'min' or 'max'");
    k.Take(*FindSetting(TransformSettingTable(), "mode"), mode, &host.m_params);
    if (origin.is_none() != axis.is_none()) k.Fail("give origin and axis together, or neither");
    HostWith(k, host, image, range);
    Frame(k, origin, axis, host.m_pDibResult->GetSize(), &host.m_ptOrigin, &host.m_ptAxis);
    // The jobs read an origin with x < 0 as unset, as ortax-cli extreme refuses it.
    if (host.m_ptOrigin.x < 0) k.Refuse("origin", "must have x >= 0", origin);
    {
        ReleaseGil release;
        RunJobHeadless(host, JOB_EXTREME);
    }
    if (host.m_ptExtreme == kExtremeNoMeasurement)
        k.Fail(
            "every pixel of the range stands for a line that misses the picture; there is "
            "no extreme to find");
    py::dict d;
    d["x"] = host.m_ptExtreme.x;
    d["y"] = host.m_ptExtreme.y;
    const ExtremeReadout& r = host.m_lastReadout;
    if (r.status == ExtremeReadout::Status::kDone) {
        d["angle"] = r.dAngle;
        d["distance"] = r.dDistance;
        d["line"] = r.bLine ? py::object(py::make_tuple(r.rcLine.left, r.rcLine.top, r.rcLine.right,
                                                        r.rcLine.bottom))
                            : py::object(py::none());
        d["value"] = r.nValue;
    }
    d["origin"] = PointTuple(host.m_ptOrigin);
    d["axis"] = PointTuple(host.m_ptAxis);
    return d;
}

py::array Read(py::handle path) {
    return DibToArray(*ReadPath(path));
}

void Write(py::handle path, py::handle image) {
    const std::string p = PixelsFrom(path);
    CDibPtr dib = ImageArgument("write", image);
    std::string error;
    bool ok;
    {
        ReleaseGil release;
        ok = ExportPicture(*dib, p, &error);
    }
    if (!ok) ThrowOs(error);
}

// One found line as a dict of the CSV's fields, and its segments (x1, y1, x2, y2, length) when
// they were asked for.
py::dict LineRecord(const FoundLine& l, bool bSegments) {
    py::dict d;
    d["rank"] = l.nRank;
    for (const auto& [name, v] : {std::pair{"angle_deg", l.dAngle},
                                  {"offset_px", l.dOffset},
                                  {"column", l.dColumn},
                                  {"row", l.dRow},
                                  {"strength", l.dStrength},
                                  {"angle_sd", l.dAngleSd},
                                  {"offset_sd", l.dOffsetSd},
                                  {"x1", l.x1},
                                  {"y1", l.y1},
                                  {"x2", l.x2},
                                  {"y2", l.y2}})
        d[name] = v;
    d["kind"] = LineKindName(l.kind);
    d["darker_side"] = l.kind == LineKind::kEdge ? py::object(py::str(DarkerSideName(l.darkerSide)))
                                                 : py::object(py::none());
    if (bSegments) {
        py::list segs;
        for (const LineSegment& g : l.segments)
            segs.append(py::make_tuple(g.x1, g.y1, g.x2, g.y2, g.dLength));
        d["segments"] = segs;
    }
    return d;
}

// (lines as dicts, origin, axis point).
py::tuple FindLinesPy(py::handle image, py::handle origin, py::handle axis,
                      const py::dict& settings, py::handle threads) {
    const Keywords k("find_lines");
    TransformParams params;
    LineFinderSettings s;
    std::size_t nTaken = 0;
    TakeRows(k, TransformSettingTable(), settings, &params, &nTaken);
    TakeRows(k, FinderSettingTable(), settings, &s, &nTaken);
    RefuseUnknown(k, settings, nTaken);
    s.transform = params;
    const int nThreads = ThreadsFrom(k, threads);
    if (origin.is_none() != axis.is_none()) k.Fail("give origin and axis together, or neither");

    CDibPtr original = ImageArgument(k.Cmd(), image);
    CPoint ptOrigin, ptAxis;
    Frame(k, origin, axis, original->GetSize(), &ptOrigin, &ptAxis);
    std::atomic<int> nStop{0};
    FindResult r;
    RunInterruptible(
        nStop, [&] { r = FindLines(*original, ptOrigin, ptAxis, s, nStop, nullptr, nThreads); });
    if (r.status == FindStatus::kRefused) k.Fail(r.message);
    if (r.status == FindStatus::kFailed) ThrowMemory(k.Cmd() + ": " + r.message);
    py::list out;
    for (const FoundLine& l : r.lines)
        out.append(LineRecord(l, s.bSegments));
    return py::make_tuple(out, PointTuple(ptOrigin), PointTuple(ptAxis));
}

// A row's default as Python shows it: its word, a bool, an int, a float, or None where it
// stands for an automatic value.
template <class S>
py::object DefaultOf(const Setting<S>& row) {
    const double d = row.Default();
    if (row.sheet.bAuto) return py::none();
    switch (row.kind) {
        case SettingKind::kWords:
            for (const SettingWord& w : row.words)
                if (w.value == d) return py::str(w.word);
            return py::none();
        case SettingKind::kWordList: {
            std::string words;
            for (const SettingWord& w : row.words)
                if ((static_cast<int>(d) & w.value) != 0)
                    words += (words.empty() ? "" : ",") + std::string(w.word);
            return py::str(words);
        }
        case SettingKind::kFlag:
            return py::bool_(d != 0.0);
        case SettingKind::kWhole:
            return py::int_(static_cast<long long>(d));
        case SettingKind::kNumber:
            break;
    }
    return py::float_(d);
}

template <class S>
py::dict DefaultsOf(const std::vector<Setting<S>>& table) {
    py::dict d;
    for (const Setting<S>& row : table)
        d[row.name] = DefaultOf(row);
    return d;
}

// The settings by table, their Python names in the tables' order with their defaults, from the
// rows (the defaults' one home is the structs the rows read).
py::dict Defaults() {
    py::dict d;
    d["transform"] = DefaultsOf(TransformSettingTable());
    d["finder"] = DefaultsOf(FinderSettingTable());
    d["threads"] = DefaultOf(ThreadSetting());
    d["n"] = kDefaultPowerN;
    for (const SettingWord& w : std::initializer_list<SettingWord>{
             {"sum", PROFILE_SUM}, {"min", PROFILE_MIN}, {"max", PROFILE_MAX}})
        if (w.value == kDefaultProfileMethod) d["profile_method"] = w.word;
    return d;
}

}  // namespace

PYBIND11_MODULE(_ortax, m) {
    m.doc() = "The compiled core of the ortax package; use the ortax package itself.";
    using py::arg;
    m.attr("__version__") = ORTAX_VERSION;
    m.def("read", &Read, arg("path"));
    m.def("write", &Write, arg("path"), arg("image"));
    m.def("transform", &Transform, arg("image"), arg("origin"), arg("axis"), arg("settings"),
          arg("threads"), arg("raw"));
    m.def(
        "invert",
        [](py::handle image, py::handle range) {
            return Rewrite("invert", JOB_INVERT, image, range, py::none());
        },
        arg("image"), arg("range"));
    m.def(
        "power",
        [](py::handle image, py::handle n, py::handle range) {
            return Rewrite("power", JOB_POWER, image, range, n);
        },
        arg("image"), arg("n"), arg("range"));
    m.def("profiles", &Profiles, arg("image"), arg("range"), arg("method"));
    m.def("extreme", &Extreme, arg("image"), arg("range"), arg("method"), arg("origin"),
          arg("axis"), arg("mode"));
    m.def("find_lines", &FindLinesPy, arg("image"), arg("origin"), arg("axis"), arg("settings"),
          arg("threads"));
    m.def(
        "auto_axis",
        [](int w, int h) {
            CPoint o, a;
            AutoAxisPoints(CSize(w, h), &o, &a);
            return py::make_tuple(PointTuple(o), PointTuple(a));
        },
        arg("width"), arg("height"));
    m.def("stop_threads", &StopThreads, arg("threads"),
          "Stops the calls the given threads (threading.get_ident()) are running.");
    m.def("defaults", &Defaults);
    m.attr("LINES_CSV_HEADER") = kLinesCsvHeader;
    m.attr("EXPORT_FORMATS") = kExportFormats;
    // Every picture kind ortax-cli reads, before any call reads one.
    InstallPictureImport();
}
