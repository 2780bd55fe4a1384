/*
 * orvo.h - the interface of the Orvo handwritten character recognizer.
 *
 * Orvo recognizes one handwritten character at a time. A host loads a model,
 * hands over the ink of one character and receives up to ten candidate
 * characters, best first, as two-byte GB2312/GBK codes. It can also teach the
 * recognizer one user's writing through three user files.
 *
 * Calling order
 *   OrvoInitCharacterRecognition          load a model
 *   OrvoInitAdaptation                    optional: open the user files
 *   OrvoCharacterRecognize ...            any number of recognitions and
 *   OrvoCharacterAdaptation ...           adaptation calls
 *   OrvoExitAdaptation                    save and close the user files
 *   OrvoExitCharacterRecognition          release the model
 *
 * What the host must guarantee
 *   - Threads: OrvoCharacterRecognize may be called from several threads at
 *     once while a model stays loaded; each call works in scratch of its own
 *     (about 16 KB of the calling thread's stack) and only reads the model
 *     and the open user files, and the results are the same as one call at
 *     a time would give. The other nine functions - loading and releasing
 *     the model and the seven adaptation functions, those that only read
 *     included - must each run alone: the host serialises them against each
 *     other and against every recognition (no recognition may be running
 *     while one of them runs).
 *   - Every ink is terminated: strokes closed by the pen-up marker (-1, 0),
 *     the ink closed by the end marker (-1, -1). Points have coordinates
 *     0..32767 in the host's own units (for example screen pixels, y down).
 *   - The output of OrvoCharacterRecognize has room for 11 codes.
 *   - A model passed in memory (kModelInMemory) starts on a 4-byte boundary
 *     and stays valid and unchanged until OrvoExitCharacterRecognition.
 *   - Adaptation is closed (OrvoExitAdaptation) before the model is released.
 *
 * Results are plain integers: 1 for success and 0 for failure from the
 * opening functions, counts where something is counted, -1 where a store or
 * an index is not available. Nothing is logged and nothing is thrown.
 */
#ifndef ORVO_H
#define ORVO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(ORVO_BUILDING_LIBRARY)
#    define ORVO_API __declspec(dllexport)
#  else
#    define ORVO_API
#  endif
#elif defined(ORVO_BUILDING_LIBRARY)
#  define ORVO_API __attribute__((visibility("default")))
#else
#  define ORVO_API
#endif

/* One entry of an ink: a point (x, y >= 0), the pen-up marker (-1, 0) that
 * closes every stroke, or the end marker (-1, -1) that closes the ink. In
 * memory an entry is two 16-bit words, x first. */
typedef struct OrvoInkPoint {
  int16_t x;
  int16_t y;
} OrvoInkPoint;

/* Model kinds for OrvoInitCharacterRecognition. */
enum {
  kModelInMemory = 1, /* source is a model image held by the host */
  kModelFile = 2      /* source is the NUL-terminated path of a model file */
};

/* Range-mask bits for OrvoCharacterRecognize. The six group bits choose which
 * groups of the model's coarse templates take part; other bits (0x10, 0x80,
 * ...) have no effect. A mask without any group bit yields no candidate. */
enum {
  kRangeDigits = 0x01,     /* the 10 digits */
  kRangeUpper = 0x02,      /* the 26 upper-case Latin letters */
  kRangeLower = 0x04,      /* the 26 lower-case Latin letters */
  kRangeSymbols = 0x08,    /* the 35 symbols */
  kRangeGb1 = 0x20,        /* the 3755 characters of GB2312 level 1 */
  kRangeGb2 = 0x40,        /* the 3018 further Chinese characters */
  kRangeAll = 0x6F,        /* every group */
  kUseUserSamples = 0x1000 /* while adaptation is open, the user's stored
                              samples take part too: the coarse stage ranks
                              their coarse records with the templates (a
                              record counts in the group of its character's
                              template, or under kRangeGb2 when the model
                              has none), and the fine stage matches the
                              stored samples of the coarse candidates */
};

/* Loads a model and makes it current.
 *   kind kModelFile:     source is a path; the whole file is read into memory
 *                        the library owns.
 *   kind kModelInMemory: source is an image of at least 1,217,782 bytes that
 *                        the host holds; it is used where it lies, never
 *                        copied or written, and stays the host's.
 * The model is validated before it is used: a null source, an unreadable or
 * short file, an image whose class offsets, fine records or coarse records do
 * not follow the model layout are refused.
 * Returns 1 on success. Returns 0 for any other kind, a refused or unreadable
 * model, or lack of memory; the state is then as before the call (a model
 * loaded before stays loaded).
 * Called while a model is loaded, the new model is read and validated first;
 * only when it is good is the old one released and replaced. Open adaptation
 * stays open and linked to the new model. */
ORVO_API int OrvoInitCharacterRecognition(const void* source, int kind);

/* Releases the model and everything the library read for it. Does not close
 * adaptation: close it first. Always returns 1; harmless when no model is
 * loaded. */
ORVO_API int OrvoExitCharacterRecognition(void);

/* Recognizes the ink of one character.
 *   ink:       the terminated ink, at most 32767 entries including the end
 *              marker. It is only read.
 *   codes:     room for 11 codes. On return codes[0..count-1] hold the
 *              candidates, best first, as lead + 256 * trail (lead byte in
 *              the low-order byte), and codes[count] is 0.
 *   rangeMask: the groups that take part, plus kUseUserSamples.
 * Returns the number of candidates, 0 to 10. Returns 0 without writing codes
 * when no model is loaded, ink or codes is null, the ink has more than 32767
 * entries, or memory for the working copy runs out. A recognition that finds
 * no candidate returns 0 with codes[0] = 0. */
ORVO_API int OrvoCharacterRecognize(const OrvoInkPoint* ink, uint16_t* codes, int rangeMask);

/* Opens adaptation over three user files: the fine samples, the coarse
 * samples and the inks, in that order. A file that does not exist opens as an
 * empty store and is created when something is saved to it. Each file is
 * checked when it is opened (a regular file, its size and record structure,
 * inks of at most 32767 entries, and that the fine and ink files describe
 * the same samples); a path longer than 511 bytes is refused. A refused file
 * is left untouched.
 * While adaptation is open, each file is locked against other openers: a
 * lock file beside it (its path with ".lock" added; removed again when
 * adaptation closes, and harmless when a killed process leaves it) holds an
 * advisory lock. An OrvoInitAdaptation on the same files in another process
 * returns 0 at once, without waiting and without touching the files; a host
 * may retry later. In a folder where
 * no lock file can be created (read-only), the files are opened unlocked,
 * since nothing can be saved there either.
 * A save that was interrupted (the process killed or the power lost between
 * the replacement of the fine file and that of the ink file) is finished by
 * this call from the temporary files it left, so the files open with either
 * the content before that save or after it; other leftover temporary files
 * are removed.
 * Returns 1 when all three stores are open, 0 without a model, with a null or
 * overlong path, a damaged, unreadable or non-regular file, files in use by
 * another process, or lack of memory; no store stays open then.
 * Called while adaptation is open, it first closes (and saves) the open
 * stores; if that save fails it returns 0 and the open stores stay open. */
ORVO_API int OrvoInitAdaptation(const char* finePath, const char* coarsePath,
                                const char* inkPath);

/* Saves the modified stores and closes adaptation. The modified stores are
 * saved as one unit: each is written to a new temporary file beside it (its
 * path with ".tmp-" and eight hex digits added, created exclusively, never
 * through an existing file or link), flushed to disk, and only once all are
 * written is each renamed over its file (fine, coarse, ink), after which the
 * folder is flushed. A failed save therefore leaves the previous files
 * whole, and an interrupted one is finished by the next OrvoInitAdaptation.
 * A saved file keeps the permission bits of the file it replaces; a new one
 * is readable and writable by its owner only.
 * Returns 1 when every modified store was saved (or adaptation was not open).
 * Returns 0 when no model is loaded (nothing is saved or closed), or when a
 * save failed: adaptation then stays open with all three stores in memory,
 * linked and locked, stores already saved are no longer marked modified, and
 * a later call writes only what is still unsaved. */
ORVO_API int OrvoExitAdaptation(void);

/* Teaches the ink as the character `code` (low 16 bits used, lead byte low).
 * The ink is in the host's coordinates; it is thinned and normalized as
 * recognition does, on a copy. The sample is stored only where the
 * recognizer would have gone wrong on it, as recognition with every group
 * and kUseUserSamples answers it before the sample is stored: its coarse
 * features when the character is not among the coarse candidates, its
 * segments and its ink unless the answer already has the character strictly
 * first (a tie for first counts as not first). At 500 stored samples the
 * oldest is removed first. A code outside the model's code table is not
 * stored.
 * Always returns 1, whether or not anything was stored (compare
 * OrvoGetAdaptationCharacterNumber before and after to find out). */
ORVO_API int OrvoCharacterAdaptation(int code, const OrvoInkPoint* ink);

/* Returns the number of stored samples, or -1 when adaptation is not open. */
ORVO_API int OrvoGetAdaptationCharacterNumber(void);

/* Returns the number of int16 words of stored sample k's ink, end marker
 * included, or -1 when k is not a stored sample or adaptation is not open. */
ORVO_API int OrvoGetAdaptationCharacterBufferLength(int k);

/* Copies stored sample k's ink, exactly as it was taught, into buffer (room
 * for OrvoGetAdaptationCharacterBufferLength(k) words) and returns its
 * character code. For a bad index, a null buffer or adaptation not open it
 * copies nothing and returns 0xA1A1. */
ORVO_API int OrvoGetAdaptationCharacter(int k, int16_t* buffer);

/* Deletes stored sample k (and its coarse record, if it had one). Later
 * samples move down one index. A bad index, or adaptation not open, changes
 * nothing. */
ORVO_API void OrvoDeleteAdaptationCharacter(int k);

#ifdef __cplusplus
}
#endif

#endif /* ORVO_H */
