"""The Python package over an installed liborvo, with the small composed test
model (十 and 口 are always coarse candidates, 十 has the only fine prototype:
the segments of CROSS). ORVO_TEST_MODEL names that model; scripts/checks/install
sets it, installs the model as the prefix's default and puts the prefix's
library first."""

import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

import orvo

MODEL = os.environ.get("ORVO_TEST_MODEL")
HEADER = os.path.join(os.path.dirname(__file__), "..", "..", "include", "orvo.h")
CROSS = [[(100, 200), (150, 201), (200, 202), (250, 201), (300, 200)],
         [(200, 100), (201, 160), (200, 220), (200, 300), (199, 380)]]
SQUARE = [[(100, 100), (100, 200), (100, 300)],
          [(100, 100), (200, 100), (300, 100), (300, 200), (300, 300)],
          [(100, 300), (200, 300), (300, 300)]]
SHI, KOU = 0xAECA, 0xDABF  # 十 CAAE, 口 BFDA


@unittest.skipUnless(MODEL, "ORVO_TEST_MODEL names the composed test model")
class ModelTest(unittest.TestCase):
    def setUp(self):
        self.model = orvo.Model(MODEL)
        self.addCleanup(self.model.close)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_recognize_gives_characters_and_codes_best_first(self):
        got = self.model.recognize(CROSS)
        self.assertEqual(got, [orvo.Candidate("十", SHI), orvo.Candidate("口", KOU)])
        self.assertEqual(got[0].hex, "CAAE")
        self.assertEqual(self.model.recognize([[(x, y) for x, y in s] for s in SQUARE])[1].char, "口")

    def test_ranges_choose_the_groups(self):
        for ranges, chars in [(orvo.Range.GB1, ["十", "口"]), (orvo.Range.DIGITS | orvo.Range.UPPER, []),
                              (orvo.Range(0), []), (orvo.Range.ALL, ["十", "口"])]:
            with self.subTest(ranges=ranges):
                self.assertEqual([c.char for c in self.model.recognize(CROSS, ranges)], chars)

    def test_one_model_at_a_time(self):
        with self.assertRaisesRegex(orvo.ModelBusyError, "already open"):
            orvo.Model(MODEL)
        self.model.close()
        with self.assertRaises(orvo.ClosedError):
            self.model.recognize(CROSS)
        with orvo.load(MODEL) as again:
            self.assertEqual(again.recognize(CROSS)[0].char, "十")
        self.assertTrue(again.closed)

    def test_model_errors_say_why(self):
        self.model.close()
        short = os.path.join(self.tmp.name, "short.orvo")
        bad = os.path.join(self.tmp.name, "bad.orvo")
        with open(short, "wb") as f:
            f.write(b"\0" * 100)
        with open(bad, "wb") as f:
            f.write(b"\x7f" * orvo.MODEL_SIZE)
        for path, reason in [(os.path.join(self.tmp.name, "none.orvo"), "cannot open"),
                             (short, "100 bytes, too short"), (bad, "do not follow the model layout")]:
            with self.subTest(path=path), self.assertRaisesRegex(orvo.ModelError, reason):
                orvo.Model(path)
        with orvo.Model(MODEL):  # a refused model leaves nothing loaded
            pass

    def test_malformed_ink_is_a_value_error(self):
        for ink, message in [([], "no point"), ([[], []], "no point"), ("ab", "list of strokes"),
                             ([[(1, 2, 3)]], "stroke 0 point 0: .* not an \\(x, y\\) pair"),
                             ([[(1, 2)], [(5, -1)]], "stroke 1 point 0: y=-1 is outside"),
                             ([[(1, 32768)]], "y=32768 is outside"), ([[(1.5, 2)]], "x=1.5 is not an integer"),
                             ([[(True, 2)]], "x=True is not an integer"),
                             ([[(1, 1)] * 32766], "more than 32767")]:
            with self.subTest(message=message), self.assertRaisesRegex(ValueError, message):
                self.model.recognize(ink)
        self.assertEqual(self.model.recognize([[], *CROSS, []])[0].char, "十")  # empty strokes dropped
        class Integer:  # an integer type of another library, as numpy's
            def __init__(self, v):
                self.v = v
            def __index__(self):
                return self.v
        self.assertEqual(self.model.recognize([[(Integer(x), Integer(y)) for x, y in s] for s in CROSS]),
                         self.model.recognize(CROSS))

    def test_threads_recognize_together_while_another_teaches(self):
        answers, errors = [], []
        user = self.model.open_user(os.path.join(self.tmp.name, "user"))
        self.addCleanup(user.close)
        def recognize():
            answers.extend(self.model.recognize(CROSS, orvo.Range.ALL)[0].char for _ in range(50))
        def teach():
            try:
                for _ in range(20):
                    user.teach("口", SQUARE)
                    del user[-1]
            except Exception as error:  # reported below, not lost in the thread
                errors.append(error)
        threads = [threading.Thread(target=recognize) for _ in range(4)] + [threading.Thread(target=teach)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual(answers, ["十"] * 200)
        self.assertEqual(len(user), 0)

    def test_teach_list_fetch_delete_and_keep(self):
        folder = os.path.join(self.tmp.name, "user")
        with self.model.open_user(folder) as user:
            self.assertEqual(len(user), 0)
            self.assertFalse(user.teach("十", CROSS))   # read right: nothing stored
            self.assertTrue(user.teach("口", CROSS))    # misread: stored
            self.assertTrue(user.teach(KOU, SQUARE))
            self.assertEqual([(s.char, s.code) for s in user], [("口", KOU), ("口", KOU)])
            self.assertEqual(user[0].strokes, CROSS)
            self.assertEqual(user[-1].strokes, SQUARE)
            self.assertEqual(self.model.recognize(CROSS, orvo.Range.ALL)[0].char, "十")
        self.assertTrue(user.closed)
        self.assertTrue(os.path.isfile(os.path.join(folder, "ink.db")))
        with self.model.open_user(folder, create=False) as user:
            self.assertEqual(len(user.samples()), 2)
            del user[0]
            self.assertEqual(user.samples()[0].strokes, SQUARE)
            for index in (1, -2):
                with self.subTest(index=index), self.assertRaises(IndexError):
                    user.delete(index)
        with self.assertRaises(orvo.ClosedError):
            len(user)
        with self.model.open_user(folder) as user:
            self.assertEqual(len(user), 1)

    def test_a_folder_left_open_is_saved_when_the_program_ends(self):
        folder = os.path.join(self.tmp.name, "user")
        subprocess.run([sys.executable, "-c", "import orvo\norvo.Model(%r).open_user(%r).teach(%r, %r)"
                        % (MODEL, folder, "口", CROSS)], check=True)
        with self.model.open_user(folder) as user:
            self.assertEqual([s.char for s in user], ["口"])

    def test_user_folder_errors_say_why(self):
        folder = os.path.join(self.tmp.name, "user")
        with self.assertRaisesRegex(orvo.UserFolderError, "does not exist"):
            self.model.open_user(folder, create=False)
        user = self.model.open_user(folder)
        with self.assertRaisesRegex(orvo.UserFolderError, "already open"):
            self.model.open_user(folder)
        self.model.close()  # closes the folder first
        self.assertTrue(user.closed)
        self.model = orvo.Model(MODEL)
        with open(os.path.join(folder, "ink.db"), "wb") as f:
            f.write(b"not a store")
        with self.assertRaisesRegex(orvo.UserFolderError, "cannot open the user stores in .*damaged"):
            self.model.open_user(folder)
        long = os.path.join(self.tmp.name, *["d" * 100] * 5)
        with self.assertRaisesRegex(orvo.UserFolderError, "longer than 511 bytes"):
            self.model.open_user(long)
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "d" * 100)))  # nothing made

    def test_a_folder_open_in_another_process_is_busy_until_it_closes(self):
        folder = os.path.join(self.tmp.name, "user")
        child = subprocess.Popen(
            [sys.executable, "-c", "import orvo, sys\nwith orvo.Model(%r) as m, m.open_user(%r):\n"
             " print('open', flush=True)\n sys.stdin.readline()" % (MODEL, folder)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(child.wait)
        self.assertEqual(child.stdout.readline(), "open\n")
        with self.assertRaisesRegex(orvo.UserFolderBusyError, "in use.*fine.db.lock is locked"):
            self.model.open_user(folder)
        threading.Timer(0.2, lambda: child.communicate("done\n")).start()
        with self.model.open_user(folder, wait=30) as user:  # waits for the other to close
            self.assertEqual(len(user), 0)

    def test_characters_to_teach(self):
        for char, code in [("十", SHI), ("A", 0xC1A3), ("1", 0xB1A3), (" ", 0xA1A1), (KOU, KOU)]:
            with self.subTest(char=char):
                self.assertEqual(orvo.code_of(char), code)
        for char in ["ab", "", "😀", 0x10000, None]:
            with self.subTest(char=char), self.assertRaises(ValueError):
                orvo.code_of(char)
        self.assertIsNone(orvo.char_of(0x0041))


@unittest.skipUnless(MODEL, "ORVO_TEST_MODEL names the composed test model")
class DefaultModelTest(unittest.TestCase):
    def test_environment_then_the_data_folder_beside_the_library(self):
        saved = os.environ.pop("ORVO_MODEL", None)
        self.addCleanup(lambda: saved is None or os.environ.__setitem__("ORVO_MODEL", saved))
        beside = orvo.default_model_path()
        self.assertTrue(beside.endswith(os.path.join("share", "orvo", "default.orvo")), beside)
        if os.path.isfile(beside):
            with orvo.Model() as model:
                self.assertEqual(model.path, beside)
        os.environ["ORVO_MODEL"] = MODEL
        with orvo.Model() as model:
            self.assertEqual(model.path, MODEL)
        os.environ["ORVO_MODEL"] = MODEL + ".missing"
        with self.assertRaisesRegex(orvo.ModelError, "missing: cannot open"):
            orvo.Model()


@unittest.skipUnless(MODEL, "ORVO_TEST_MODEL names the composed test model")
class LibraryTest(unittest.TestCase):
    def run_python(self, library):
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        env["ORVO_LIBRARY"] = library
        code = "import orvo\ntry:\n print(orvo.Model(%r).recognize(%r)[0].char)\n" \
               "except orvo.LibraryError as e:\n print(e)" % (MODEL, CROSS)
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              text=True, check=True).stdout

    def test_orvo_library_names_the_file_to_load(self):
        with orvo.Model(MODEL):
            installed = orvo._library.path_of(orvo._lib)
        self.assertEqual(self.run_python(installed), "十\n")
        self.assertRegex(self.run_python("/nowhere/liborvo.so"),
                         "liborvo not found; tried: /nowhere/liborvo.so .*set ORVO_LIBRARY")


class RangeTest(unittest.TestCase):
    def test_flags_match_the_header(self):
        with open(HEADER, encoding="utf-8") as f:
            header = dict(re.findall(r"kRange(\w+) = (0x[0-9A-Fa-f]+)", f.read()))
        self.assertEqual({name.upper(): int(value, 16) for name, value in header.items()},
                         {n: r.value for n, r in orvo.Range.__members__.items() if n != "USER_SAMPLES"})
        self.assertEqual(orvo.Range.ALL, orvo.Range.DIGITS | orvo.Range.UPPER | orvo.Range.LOWER |
                         orvo.Range.SYMBOLS | orvo.Range.GB1 | orvo.Range.GB2)


if __name__ == "__main__":
    unittest.main()
