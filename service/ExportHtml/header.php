<?php
// Page template of the advanced export: the head of page style 1 to 8, ending inside the opened
// message table. The program builds the same styles in; this serves them to the versions that
// ask a template server. A static server can serve style/1.html for every request instead.
header('Content-Type: text/html; charset=utf-8');
$style = isset($_GET['style']) ? intval($_GET['style']) : 1;
if ($style < 1 || $style > 8) {
    $style = 1;
}
readfile(__DIR__ . '/style/' . $style . '.html');
