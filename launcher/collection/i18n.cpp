// The interface language and the table that turns the launcher's Spanish texts into English.
#include "launcher/collection/i18n.h"

#include <atomic>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "launcher/platform/locale.h"

namespace {

// Keeps one interface language for the whole process and swaps Spanish literals for English ones
// when they are about to be shown. A start-up choice goes through lang_from_setting, which only
// computes a value; it takes effect once that value is handed to set_lang, which writes g_lang.
// From then on T reads g_lang on each call and, for English, looks the text up in a map built from
// kTable on first need. The Spanish texts are themselves the keys, so rewording one at its call
// site without changing its row leaves it untranslated. The row accessors read kTable directly and
// depend on neither the language nor the map.
std::atomic<int> g_lang{static_cast<int>(Lang::Spanish)};

// Spanish key, English text. English keeps the key's leading and trailing blanks (callers join the
// pieces with other text) and its placeholders in order; only the date format reorders its fields.
constexpr TextRow kTable[] = {
    {"Nunca jugado", "Never played"},
    {"Último: %d-%m-%Y %H:%M", "Last: %Y-%m-%d %H:%M"},
    {"Jugado: menos de 1 min", "Played: less than 1 min"},
    {"Jugado: ", "Played: "},
    {" min", " min"},
    {"No se pudo iniciar ", "Could not start "},
    {" (error ", " (error "},
    {"Guardado · se aplica la próxima vez que abras el juego",
     "Saved · applies the next time you open the game"},
    {" se cerró.", " closed."},
    {" terminó con código ", " ended with code "},
    {". Si fue un crash, el reporte queda en ", ". If it was a crash, the report is in "},
    {"Lanzar juegos solo está implementado en Windows.", "Launching games is only implemented on Windows."},
    {"Encontré ", "Found "},
    {" disco(s) de la colección", " disc(s) of the collection"},
    {"No encontré discos de Vexmoor en esa carpeta", "No Vexmoor discs found in that folder"},
    {"A S H C R O W N     ·     VM1 · VM2 · VM3 nativos para PC · mouse 1:1",
     "A S H C R O W N     ·     VM1 · VM2 · VM3 native on PC · 1:1 mouse"},
    {"<  Biblioteca", "<  Library"},
    {" se cerró por un error", " closed because of an error"},
    {"Tus partidas de la memory card están a salvo. Puedes volver a jugar; si el error se repite en el mismo "
     "lugar, copia el reporte y compártelo para que se pueda corregir.",
     "Your memory card saves are safe. You can play again; if the error happens again in the same place, "
     "copy the report and share it so it can be fixed."},
    {"Código de salida", "Exit code"},
    {"Última función", "Last function"},
    {"Motivo", "Reason"},
    {"Origen", "Source"},
    {"Cuadro", "Frame"},
    {"Detalle del runtime (psx_crash.txt)", "Runtime details (psx_crash.txt)"},
    {"El juego no dejó detalle: terminó con un código de error.",
     "The game left no details: it ended with an error code."},
    {"Copiar reporte", "Copy report"},
    {"Reporte copiado: pégalo donde pidas ayuda", "Report copied: paste it wherever you ask for help"},
    {"Abrir carpeta", "Open folder"},
    {"Volver a la biblioteca", "Back to the library"},
    {"Instalando ", "Installing "},
    {" de ", " of "},
    {"El juego se genera desde tu propio disco y se compila en tu PC (nada del juego viene en la descarga). "
     "Se hace una sola vez.",
     "The game is generated from your own disc and built on your PC (nothing of the game comes in the "
     "download). It is done only once."},
    {"Herramientas de compilación", "Build tools"},
    {"Generar desde tu disco", "Generate from your disc"},
    {"Compilar el juego", "Build the game"},
    {"Puedes dejarlo corriendo: tarda varios minutos.",
     "You can leave it running: it takes several minutes."},
    {"Ver log", "View log"},
    {"Cancelar", "Cancel"},
    {"JUGAR", "PLAY"},
    {"INSTALAR", "INSTALL"},
    {"Configurar", "Settings"},
    {" discos", " discs"},
    {"No instalado", "Not installed"},
    {"Listo para jugar", "Ready to play"},
    {"Listo (build de diagnóstico)", "Ready (diagnostic build)"},
    {"Disco ", "Disc "},
    {"Disco: ", "Disc: "},
    {"serial ", "serial "},
    {" (esperado ", " (expected "},
    {"no verificado", "not verified"},
    {"Carpeta de mis discos...", "My discs folder..."},
    {"Elige la carpeta donde tienes tus .cue/.bin: el launcher reconoce cada disco por su serial.",
     "Choose the folder where you keep your .cue/.bin files: the launcher recognises each disc by its "
     "serial."},
    {"Cerrar el launcher al abrir un juego", "Close the launcher when a game opens"},
    {"Elige la carpeta donde tienes tus discos para empezar.",
     "Choose the folder where you keep your discs to get started."},
    {"Flechas o clic: elegir · Enter / A: jugar · Y: configurar",
     "Arrows or click: choose · Enter / A: play · Y: settings"},
    {"LB / RB: cambiar sección", "LB / RB: change section"},
    {"Idioma", "Language"},
    {"Automático (Windows)", "Automatic (Windows)"},
    {"Hay una versión nueva: ", "A new version is available: "},
    {"Descargar", "Download"},
    {"Avisar de versiones nuevas", "Tell me about new versions"},
    {"Cerrar", "Close"},
    {"Gráficos", "Graphics"},
    {"Pantalla", "Display"},
    {"Audio", "Audio"},
    {"Controles", "Controls"},
    {"Mouse", "Mouse"},
    {"Comodidad", "Comfort"},
    {"Partidas", "Saves"},
    {"Activado##k", "On##k"},
    {"Desactivado##k", "Off##k"},
    {"Igual en los 3 juegos", "Same in all 3 games"},
    {"Si está activado, lo que cambies aquí se guarda en los tres juegos. Desactívalo para que este juego "
     "tenga lo suyo.",
     "When this is on, what you change here is saved in all three games. Turn it off to give this game its "
     "own settings."},
    {"Valores por defecto", "Defaults"},
    {"Ctrl+clic en una barra para escribir el valor exacto.", "Ctrl+click a slider to type the exact value."},
    {"Estilo", "Style"},
    {"Preset", "Preset"},
    {"Fiel (como la PS1)", "Faithful (like the PS1)"},
    {"Mejorado", "Enhanced"},
    {"Personalizado", "Custom"},
    {"Resolución original, sin filtros y con efecto de TV de tubo.",
     "Original resolution, no filters and a CRT TV effect."},
    {"4x, bordes y texturas suaves, polígonos sin temblor.",
     "4x, smooth edges and textures, no polygon wobble."},
    {"Personalizado: ajustaste opciones a mano.", "Custom: you adjusted options by hand."},
    {"Puedes ajustar cada opción abajo.", "You can adjust each option below."},
    {"Imagen", "Image"},
    {"1x (nativa, 240p)", "1x (native, 240p)"},
    {"Resolución interna", "Internal resolution"},
    {"Cuántas veces la resolución original de la PS1 se dibuja el 3D. 4x es lo más nítido.",
     "How many times the PS1's original resolution the 3D is drawn at. 4x is the sharpest."},
    {"Suavizado de bordes", "Edge smoothing"},
    {"Antialiasing de la imagen final.", "Antialiasing of the final image."},
    {"Nítido (como en la consola)", "Sharp (like on the console)"},
    {"Suave (bilineal)", "Smooth (bilinear)"},
    {"Filtro de texturas", "Texture filter"},
    {"Nítido", "Sharp"},
    {"Afilado", "Sharpened"},
    {"Bicúbico", "Bicubic"},
    {"Filtro de videos (FMV)", "Video filter (FMV)"},
    {"Cómo se escalan los videos del juego.", "How the game's videos are scaled."},
    {"Precisión 3D", "3D precision"},
    {"Corrección de geometría", "Geometry correction"},
    {"Quita el temblor de los polígonos típico de la PS1.", "Removes the polygon wobble typical of the PS1."},
    {"Texturas con perspectiva", "Perspective-correct textures"},
    {"Las texturas dejan de deformarse al acercarse a la cámara.",
     "Textures stop warping as they get close to the camera."},
    {"Avanzado", "Advanced"},
    {"Renderizador", "Renderer"},
    {"OpenGL es el probado con los tres juegos.", "OpenGL is the one tested with all three games."},
    {"Interpolación de cuadros", "Frame interpolation"},
    {"Experimental: más fluidez creando cuadros intermedios. Puede causar artefactos.",
     "Experimental: smoother motion by creating in-between frames. May cause artifacts."},
    {"Ventana y filtros iguales en los tres (va junto con Gráficos). La pantalla ancha es aparte para cada "
     "juego.",
     "Window and filters are the same in all three (they go together with Graphics). Widescreen is set "
     "separately for each game."},
    {"Ventana", "Window"},
    {"Modo", "Mode"},
    {"Pantalla completa", "Fullscreen"},
    {"Pantalla completa exclusiva", "Exclusive fullscreen"},
    {"Alt+Enter también alterna dentro del juego.", "Alt+Enter also toggles it in the game."},
    {"Ancho de la ventana", "Window width"},
    {"Solo en modo ventana. El alto sigue la proporción de la imagen.",
     "Window mode only. The height follows the image's aspect ratio."},
    {"Pantalla ancha", "Widescreen"},
    {"Este juego no trae el mod de pantalla ancha.", "This game does not come with the widescreen mod."},
    {"Muestra más escenario a los lados en vez de estirar la imagen.",
     "Shows more of the scene at the sides instead of stretching the image."},
    {"Proporción", "Aspect ratio"},
    {"Estilo de TV", "TV style"},
    {"Ninguno (imagen limpia)", "None (clean image)"},
    {"Compuesto", "Composite"},
    {"Filtro de pantalla", "Screen filter"},
    {"Simula un televisor de la época.", "Simulates a TV of the time."},
    {"Líneas de escaneo", "Scanlines"},
    {"Intensidad de las líneas", "Line intensity"},
    {"Volumen", "Volume"},
    {"Audio de alta calidad", "High-quality audio"},
    {"Interpolación más fina del chip de sonido (SPU). Usa un poco más de CPU.",
     "Finer interpolation in the sound chip (SPU). Uses a little more CPU."},
    {"Así se juega con teclado y mouse. Clic en una tecla del esquema (o en la tabla) y aprieta la tecla "
     "nueva. Esc cancela; Retroceso la deja libre.",
     "This is how you play with keyboard and mouse. Click a key on the layout (or in the table) and press "
     "the new key. Esc cancels; Backspace leaves it unassigned."},
    {"Los botones del mouse se asignan en la sección Mouse; la rueda cambia de arma.",
     "Mouse buttons are assigned in the Mouse section; the wheel changes weapons."},
    {"Teclado", "Keyboard"},
    {"Mando", "Gamepad"},
    {"Acción en el juego", "In-game action"},
    {"Aprieta una tecla...", "Press a key..."},
    {"Aprieta un botón...", "Press a button..."},
    {"Sin asignar", "Unassigned"},
    {"Esta tecla también está asignada a otra acción.", "This key is also assigned to another action."},
    {"Restaurar controles por defecto", "Restore default controls"},
    {"Teclado y mando vuelven a la configuración recomendada.",
     "Keyboard and gamepad go back to the recommended setup."},
    {"L3 (stick izq.)", "L3 (left stick)"},
    {"R3 (stick der.)", "R3 (right stick)"},
    {"Cruceta arriba", "D-pad up"},
    {"Cruceta abajo", "D-pad down"},
    {"Cruceta izquierda", "D-pad left"},
    {"Cruceta derecha", "D-pad right"},
    {"Retroceso", "Backspace"},
    {"Bloq", "Caps"},
    {"Espacio", "Space"},
    {"Izq", "Left"},
    {"Der", "Right"},
    {"2 usos", "2 uses"},
    {"%s: libre", "%s: free"},
    {"Clic para cambiar la tecla", "Click to change the key"},
    {"Clic rueda", "Wheel click"},
    {"Girar rueda", "Turn wheel"},
    {"Arma anterior / siguiente", "Previous / next weapon"},
    {"Lateral atrás", "Side back"},
    {"Lateral adelante", "Side forward"},
    {"Arriba", "Up"},
    {"Abajo", "Down"},
    {"Izquierda", "Left"},
    {"Derecha", "Right"},
    {"Cruz (X)", "Cross (X)"},
    {"Círculo", "Circle"},
    {"Cuadrado", "Square"},
    {"Triángulo", "Triangle"},
    {"Avanzar", "Forward"},
    {"Retroceder", "Back up"},
    {"Atrás", "Back"},
    {"Girar a la izquierda", "Turn left"},
    {"Girar a la derecha", "Turn right"},
    {"Girar izq.", "Turn left"},
    {"Girar der.", "Turn right"},
    {"Saltar / trepar", "Jump / climb"},
    {"Saltar", "Jump"},
    {"Agacharse", "Crouch"},
    {"Agachar", "Duck"},
    {"Disparar", "Shoot"},
    {"Acción (usar, abrir, recoger)", "Action (use, open, pick up)"},
    {"Acción", "Action"},
    {"Apuntar a mano (mantener)", "Manual aim (hold)"},
    {"Apuntar", "Aim"},
    {"Fijar blanco", "Lock on target"},
    {"Fijar", "Lock on"},
    {"Paso lateral izquierda", "Sidestep left"},
    {"Paso lateral derecha", "Sidestep right"},
    {"Lateral izq.", "Step left"},
    {"Lateral der.", "Step right"},
    {"Sin uso en el juego", "Not used in the game"},
    {"Pausa / menú", "Pause / menu"},
    {"Pausa", "Pause"},
    {"Cambiar arma", "Change weapon"},
    {"Arma", "Weapon"},
    {"Cargas y rebobinar", "Loading and rewind"},
    {"Carga rápida", "Fast loading"},
    {"Acelera las pantallas de carga. Es la forma segura: el juego no nota la diferencia, solo esperas "
     "menos.",
     "Speeds up the loading screens. It is the safe way: the game does not notice any difference, you just "
     "wait less."},
    {"Velocidad de carga", "Loading speed"},
    {"Cuántas veces más rápido cargan los niveles.", "How many times faster the levels load."},
    {"Rebobinar", "Rewind"},
    {"Guarda los últimos segundos para volver atrás con F8 si te matan. Usa algo más de memoria.",
     "Keeps the last few seconds so you can go back with F8 if you get killed. Uses a little more memory."},
    {"Videos", "Videos"},
    {"Saltar videos", "Skip videos"},
    {"Salta solos los videos (intros y escenas en video) apenas empiezan. Apagado por defecto: actívalo si "
     "ya los viste.",
     "Skips the videos (intros and video scenes) on its own as soon as they start. Off by default: turn it "
     "on if you have already seen them."},
    {"Teclas dentro del juego", "In-game keys"},
    {"Guardado rápido: guardar o cargar en cualquier momento", "Quick save: save or load at any time"},
    {"Rebobinar (si está activado arriba)", "Rewind (if turned on above)"},
    {"Menú del juego (opciones del runtime)", "Game menu (runtime options)"},
    {"Avance rápido: activar / desactivar", "Fast forward: on / off"},
    {"Líneas de TV (scanlines)", "TV lines (scanlines)"},
    {"Medidor de rendimiento (FPS)", "Performance meter (FPS)"},
    {"+ / - (teclado numérico)", "+ / - (numeric keypad)"},
    {"Las partidas de la memory card siguen funcionando igual; el guardado rápido es aparte.",
     "Memory card saves keep working the same; quick saves are separate."},
    {"Este juego no tiene mouse 1:1 configurado.", "This game has no 1:1 mouse set up."},
    {"El mouse mueve la cámara y la mira directamente (1:1, sin pasar por el stick). El botón asignado a L1 "
     "mantiene el modo apuntar.",
     "The mouse moves the camera and the aim directly (1:1, without going through the stick). The button "
     "assigned to L1 holds aim mode."},
    {"Girar caminando", "Turn while walking"},
    {"Sensibilidad del giro del personaje fuera del modo apuntar.",
     "Sensitivity of the character's turning outside aim mode."},
    {"Apuntar (horizontal)", "Aim (horizontal)"},
    {"Apuntar (vertical)", "Aim (vertical)"},
    {"Invertir eje Y", "Invert Y axis"},
    {"Al apuntar, mover el mouse hacia arriba mira hacia abajo.",
     "When aiming, moving the mouse up looks down."},
    {"Botones del mouse", "Mouse buttons"},
    {"Nada", "Nothing"},
    {"Cuadrado (disparar)", "Square (shoot)"},
    {"Equis", "Cross"},
    {"L1 (apuntar)", "L1 (aim)"},
    {"L2 (paso izq.)", "L2 (step left)"},
    {"R2 (paso der.)", "R2 (step right)"},
    {"Select (inventario)", "Select (inventory)"},
    {"Start (pausa)", "Start (pause)"},
    {"Clic izquierdo", "Left click"},
    {"Clic derecho", "Right click"},
    {"Clic central (rueda)", "Middle click (wheel)"},
    {"Botón lateral atrás", "Side back button"},
    {"Botón lateral adelante", "Side forward button"},
    {"Ningún botón tiene L1: el mouse no podrá apuntar.",
     "No button has L1: the mouse will not be able to aim."},
    {"Los cambios de botones se aplican al abrir el juego.", "Button changes apply when the game opens."},
    {"No se pudo abrir el archivo.", "Could not open the file."},
    {"La memory card no tiene partidas.", "The memory card has no saves."},
    {"No reconozco este archivo como memory card ni como partida de PS1.",
     "I do not recognise this file as a memory card or a PS1 save."},
    {"La memory card del juego no tiene el formato esperado; no la toco.",
     "The game's memory card is not in the expected format; I am leaving it alone."},
    {"No se pudo respaldar la memory card: ", "Could not back up the memory card: "},
    {"Respaldo: respaldos/", "Backup: respaldos/"},
    {"Saltada (ya estaba): ", "Skipped (already there): "},
    {"No cabe (", "Does not fit ("},
    {" bloques): ", " blocks): "},
    {"Reemplazada: ", "Replaced: "},
    {"Importada: ", "Imported: "},
    {"No se importó ninguna partida.", "No save was imported."},
    {"No se pudo escribir la memory card.", "Could not write the memory card."},
    {"No se pudo reemplazar la memory card: ", "Could not replace the memory card: "},
    {"No se pudo iniciar el proceso (error ", "Could not start the process (error "},
    {"Descargando herramientas de compilación (~200 MB, una sola vez)...",
     "Downloading build tools (~200 MB, only once)..."},
    {"Descargando herramientas de compilación: %.0f MB", "Downloading build tools: %.0f MB"},
    {"No se pudo descargar el toolchain (sin internet?). Código ",
     "Could not download the toolchain (no internet?). Code "},
    {"Verificando la descarga...", "Checking the download..."},
    {"La descarga de las herramientas llegó dañada o no es la esperada. Vuelve a intentarlo.",
     "The tools download arrived damaged or is not the expected one. Try again."},
    {"Descomprimiendo herramientas...", "Unpacking tools..."},
    {"No se pudo descomprimir el toolchain.", "Could not unpack the toolchain."},
    {"El toolchain descargado no tiene la forma esperada (python/ y bin/).",
     "The downloaded toolchain does not have the expected layout (python/ and bin/)."},
    {"Herramientas listas", "Tools ready"},
    {"Instalación cancelada.", "Installation cancelled."},
    {"Faltan los discos del juego o no son los correctos.",
     "The game's discs are missing or are not the right ones."},
    {"No se pudo escribir game.toml en ", "Could not write game.toml in "},
    {"No se pudo enlazar quillfer/ y corvel-ui/ al proyecto del juego.",
     "Could not link quillfer/ and corvel-ui/ to the game project."},
    {"Generando el código del juego desde tu disco...", "Generating the game's code from your disc..."},
    {"Falló la generación (código ", "Generation failed (code "},
    {"). Revisa el log.", "). Check the log."},
    {"Compilando (puede tardar varios minutos)...", "Building (this can take several minutes)..."},
    {"Falló la compilación (código ", "Build failed (code "},
    {"La compilación terminó pero no encontré el ejecutable.",
     "The build finished but I could not find the program."},
    {"La instalación solo está implementada en Windows.", "Installing is only implemented on Windows."},
    {"no se puede abrir el .cue", "cannot open the .cue"},
    {"el .cue no nombra un .bin", "the .cue does not name a .bin"},
    {"sin ruta de disco", "no disc path"},
    {"no se encuentra el .cue", "the .cue was not found"},
    {"no se encuentra el .bin", "the .bin was not found"},
    {"no se puede abrir el .bin", "cannot open the .bin"},
    {"no es un disco ISO9660 de PS1", "not a PS1 ISO9660 disc"},
    {"el disco no tiene SYSTEM.CNF", "the disc has no SYSTEM.CNF"},
    {"SYSTEM.CNF sin línea BOOT", "SYSTEM.CNF has no BOOT line"},
    {"disco no configurado", "disc not set up"},
    {" no está compilado todavía.", " is not built yet."},
    {"No se pudo escribir ", "Could not write "},
    {"Las memory cards de este juego. Se guardan en %s", "This game's memory cards. They are saved in %s"},
    {"Actualizar", "Refresh"},
    {"Vacía (se crea al guardar por primera vez).", "Empty (created the first time you save)."},
    {"%d de 15 bloques libres · modificada %s", "%d of 15 blocks free · modified %s"},
    {"Sin partidas guardadas.", "No saves."},
    {"(%d bloque%s)", "(%d block%s)"},
    {"Abrir carpeta de partidas", "Open saves folder"},
    {"Importar partidas...", "Import saves..."},
    {"Memory cards y partidas de PS1", "PS1 memory cards and saves"},
    {"Todos los archivos", "All files"},
    {"Trae partidas de una memory card de otro emulador (DuckStation, ePSXe, RetroArch...) o de una consola: "
     ".mcd, .mcr, .gme, .mcs, .psv...\nLos save states de emuladores no sirven: solo partidas de memory "
     "card.",
     "Bring saves from another emulator's memory card (DuckStation, ePSXe, RetroArch...) or from a console: "
     ".mcd, .mcr, .gme, .mcs, .psv...\nEmulator save states do not work: only memory card saves."},
    {"Importar desde ", "Import from "},
    {"(%d bloque%s · %s)", "(%d block%s · %s)"},
    {"de otro juego?", "from another game?"},
    {"de otro juego", "from another game"},
    {"Copiar a:", "Copy to:"},
    {"Reemplazar partidas con el mismo nombre", "Replace saves with the same name"},
    {"Si no, las que ya están en tu memory card se dejan como están.",
     "If not, the ones already on your memory card are left as they are."},
    {"Importar marcadas", "Import selected"},
    {"Partidas importadas", "Saves imported"},
    {"No se importó ninguna partida", "No save was imported"},
    {"Antes de cambiar tu memory card se guarda una copia en saves\\respaldos.",
     "Before your memory card is changed, a copy is kept in saves\\respaldos."},
    {"Guardados rápidos (F7)", "Quick saves (F7)"},
    {"Dentro del juego, F7 abre el menú de guardado rápido: %d ranuras con miniatura para guardar y cargar "
     "en cualquier momento. Aquí puedes verlas y borrar las que no uses. Son de esta versión del juego: no "
     "sirven en emuladores.",
     "In game, F7 opens the quick save menu: %d slots with thumbnails to save and load at any time. Here you "
     "can see them and delete the ones you do not use. They belong to this version of the game: they do not "
     "work in emulators."},
    {"No hay guardados rápidos todavía.", "No quick saves yet."},
    {"Ranura ", "Slot "},
    {" · disco ", " · disc "},
    {"Borrar", "Delete"},
    {"¿Seguro? Borrar", "Sure? Delete"},
    {"Guardado rápido borrado", "Quick save deleted"},
    {"No se pudo borrar", "Could not delete"},
    {"se guardó, pero su carpeta no se pudo volcar al disco: ",
     "saved, but its folder could not be flushed to the disk: "},
    {"el disco está lleno", "the disk is full"},
    {"se agotó tu cuota de espacio en el disco", "your disk quota is used up"},
    {"el disco es de solo lectura", "the disk is read-only"},
    {"permiso denegado", "permission denied"},
    {"no existe el archivo o la carpeta", "the file or folder does not exist"},
    {"el nombre es demasiado largo", "the name is too long"},
    {"error de entrada/salida", "input/output error"},
    {"hay demasiados archivos abiertos", "too many files are open"},
    {"el archivo está en uso", "the file is in use"},
};
// Adding or removing a row stops the build until this number is changed too, so a row lost in an
// edit or a merge cannot go unnoticed. It checks the count only: a repeated key, or a key that no
// longer matches the text at its call site, still compiles.
static_assert(std::size(kTable) == 327);

// Built once, on the first English lookup; holds views of the static texts only.
const std::unordered_map<std::string_view, const char*>& table() {
    // A function-local static is initialised under the language's own guard: if two threads ask
    // for their first English text together, one runs the lambda and the other waits for it.
    // Should the build throw for lack of memory, the static stays uninitialised and the next call
    // tries again. Afterwards the map is const, so lookups from several threads need no lock.
    static const std::unordered_map<std::string_view, const char*> m = [] {
        // Keys are string_view rather than const char* so that hashing and comparison use the
        // characters. With plain pointers two equal literals at different addresses would be
        // different keys, and a text passed from another source file could miss its row.
        std::unordered_map<std::string_view, const char*> map;
        // Room for every row up front means the map does not rehash while it is being filled. The
        // row count is an upper bound, since a repeated key adds no entry.
        map.reserve(std::size(kTable));
        // emplace leaves an existing key alone, so for two rows with the same Spanish text T can
        // only return the English of the upper one, while i18n_rows still lists both. The view
        // measures row.spanish up to its terminating zero, so that field must not be null. Neither
        // string is copied: rows have to point at storage that lasts as long as the program, as
        // literals do.
        for (const TextRow& row : kTable) map.emplace(row.spanish, row.english);  // first row wins
        return map;
    }();
    // Returning a reference keeps T from copying the whole map on each lookup; it stays valid
    // because the map is static.
    return m;
}

// Any region of Spanish ("es", "es_AR.UTF-8", "es-MX", "es:en"); "est" or "eu" is not Spanish.
bool is_spanish(std::string_view os_language) {
    // substr cuts to what is there, so an empty or one-letter text compares unequal and gives
    // false instead of reading past the end. The comparison is case-sensitive: "es_AR" passes,
    // while "ES" or "Spanish" does not.
    if (os_language.substr(0, 2) != "es") return false;
    // A bare "es" is complete as it stands. This return also guards the next line, which reads the
    // third character and needs at least three to exist.
    if (os_language.size() == 2) return true;
    char next = os_language[2];
    // The third character tells whether the language code ended after "es". In "es_AR.UTF-8" it is
    // '_', not a letter, so the result is true; in "est" it is 't', so the code is a longer one
    // and the result is false. Plain range comparisons are used, so the answer does not change
    // with the C locale, and a byte outside ASCII counts as a non-letter whether char is signed or
    // not.
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
}

}  // namespace

// Affects later calls of T only. A pointer T returned earlier still shows the old language, so any
// code that keeps translated text across a change has to ask T again.
void set_lang(Lang lang) {
    // Relaxed order is enough because the number stands alone: no other data is published along
    // with it, and the map has its own initialisation guard. Another thread may go on seeing the
    // previous language for a moment, which costs at most a text in the old language.
    g_lang.store(static_cast<int>(lang), std::memory_order_relaxed);
}

// Until the first set_lang this gives Spanish. g_lang is initialised with a constant, so the value
// is already in place even for code that runs before main.
Lang lang() {
    // The cast back is sound because g_lang is written in just two places, its initialiser and
    // set_lang, and both store a Lang converted to int.
    return static_cast<Lang>(g_lang.load(std::memory_order_relaxed));
}

// An explicit choice wins over the system. The match is exact, so "auto", an empty text or "ES"
// all fall through to the system's language. The callback must hold a function when that happens,
// as calling an empty std::function throws; with "es" or "en" it is not touched. The result is
// only returned, and the current language stays as it was until set_lang is called.
Lang lang_from_setting(std::string_view setting, const std::function<std::string()>& ui_language) {
    if (setting == "es") return Lang::Spanish;
    if (setting == "en") return Lang::English;
    // Any system language other than Spanish ends in English, including an empty answer: "fr_FR"
    // gives English, "es-MX" gives Spanish. This differs from the initial value of g_lang, which
    // is Spanish while nothing has been set. The string returned by the callback is a temporary
    // that lives to the end of this statement, so the view is_spanish takes of it stays valid
    // during the check.
    return is_spanish(ui_language()) ? Lang::Spanish : Lang::English;
}

Lang lang_from_setting(std::string_view setting) {
    // Two arguments select the overload above, so this does not call itself. Wrapping the platform
    // query in a lambda, instead of passing its result, delays it until the setting has proved to
    // be neither "es" nor "en".
    return lang_from_setting(setting, [] { return platform::ui_language(); });
}

// The result is either the argument itself or a literal from kTable, and no new text is allocated
// for it. When the argument comes back, the result lives only as long as the argument does, so the
// translation of a temporary string's characters must be used or copied before that string goes
// away.
const char* T(const char* text) {
    // The null test has to come before the lookup, because building a string_view from a null
    // pointer is undefined. Returning here for Spanish also means a session that stays in Spanish
    // never builds the map. Any value other than Spanish goes on to the English texts, so a third
    // Lang would need its own column and its own branch here.
    if (text == nullptr || lang() == Lang::Spanish) return text;
    // The first call to get this far pays for hashing all the rows; later calls hash just their
    // own text.
    const auto& m = table();
    // The whole text must match, blanks and punctuation included; there is no prefix or partial
    // match. "Disco " with its trailing blank finds "Disc ", while "Disco" without it finds
    // nothing. For a message made of pieces, each piece therefore has to be translated before
    // joining, as the joined text would match no row.
    auto it = m.find(std::string_view(text));
    // A miss is not an error: the text comes back unchanged, so a forgotten row shows up as
    // Spanish amid English rather than as a blank or a crash. It also lets callers pass text that
    // has no row, such as a name, without checking first.
    return it == m.end() ? text : it->second;
}

// Counts the rows of the array, not the entries of the map, so a repeated key would make this
// larger than the number of texts T can find. It does not cause the map to be built.
std::size_t i18n_entry_count() {
    return std::size(kTable);
}

std::span<const TextRow> i18n_rows() {
    // The array converts to a span that points at it without copying. kTable is static and
    // constant, so the span may be kept for the life of the program and read from any thread. It
    // shows the rows as written, which lets a check find repeated keys or mismatched placeholders
    // that the map would hide.
    return kTable;
}
